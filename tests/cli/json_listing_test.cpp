// `tolvex --json IMAGE`: the listing as one JSON document, parsed here and
// compared with a golden document for a builder image. Regenerate the golden
// documents deliberately with TOLVEX_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// Built from a path fixed at compile time, so the golden documents are found from whatever
// directory the test is started in.
const std::filesystem::path kGoldenDir = std::filesystem::path(TOLVEX_CLI_TEST_DIR) / "golden";

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  // A run without an image name takes it from _last, and NO_COLOR changes the output; neither may
  // come in from the environment of whoever runs the tests.
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

// Each id gives one update with CPUID 0x0670 + id, so {3, 4} gives 0673 and 0674. The blocks are
// joined in the order of the list, and the tests rely on that order.
std::vector<std::uint8_t> Updates(std::initializer_list<std::uint8_t> ids) {
  std::vector<std::uint8_t> data;
  for (std::uint8_t id : ids) {
    const auto block = MakeMicrocodeUpdate(id, 0x0670 + id, 1);
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

// A bit of everything: slot kinds, a group, an unnamed ID, an ISA ROM with
// its address, a microcode module, a boot-block VGA ROM and bridge block.
TestImageSpec GoldenRecipe() {
  // Two tests depend on this recipe in detail: the golden document was made from it, and
  // FieldsAgreeWithTheImage picks modules by position. After a change here, adjust those indexes
  // and regenerate the golden document.
  TestImageSpec s;
  s.size = kSize1M;
  s.first_module = 0x80000;
  s.page_word = 0xF00E;
  s.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x0101), true),
               MakeTestModule(0x4086, "NET.ROM", MakeOptionRom(4, 0x1D0F, 0x0303)),
               MakeTestModule(0x402A, "GROUP1.BIN", PatternBytes(100, 5)),
               MakeTestModule(0x7000, "MISC.BIN", PatternBytes(77, 6), false, 3),
               MakeTestModule(0x40A0, "ISA.ROM", MakeOptionRom(1, 0x1D0F, 0x0202), false, 0xD000),
               MakeTestModule(0x4001, "CPUCODE.BIN", Updates({3, 4}), true)};
  s.vga_marker_paragraph = 0x1C000;
  s.boot_vga_rom = MakeOptionRom(4, 0x1D0F, 0x0404);
  s.boot_microcode = {MakeBridgeBlock(0x11223344, 0x55667788, 0x0102, 0x0630)};
  return s;
}

// Writes the image into a directory of its own, runs the tool and returns the parsed document. It
// also checks what holds for every listing: status 0, nothing on standard error, the image
// unchanged and no other file left behind.
json RunJson(const std::vector<std::string>& args, const TestImageSpec& recipe,
             const std::string& image_name = "bios.bin") {
  ScratchDir dir;
  const auto image = BuildTestImage(recipe);
  WriteFileBytes(dir / image_name, image);
  ToolOptions options = In(dir);
  // Names the image, without its extension, for a run that gets none on the command line. The list
  // below replaces the one from In so that _last is not set and unset at once.
  options.env = {{"_last", "bios"}};
  options.unset_env = {"NO_COLOR"};
  const ToolRun run = RunTolvex(args, options);
  // EXPECT, not ASSERT: a fatal check returns without a value, which a function that returns json
  // cannot do.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(dir / image_name), image) << "the listing changes no byte";
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{image_name}) << "no work file";
  // One document, and nothing else, on standard output.
  return json::parse(run.out);
}

TEST(JsonListing, GoldenDocument) {
  const json doc = RunJson({"--json", "bios.bin"}, GoldenRecipe());
  const auto golden = kGoldenDir / "listing_1m.json";
  // In this mode the file is written and nothing is compared, so the test passes whatever the tool
  // printed. Look at the difference before keeping the new document.
  if (std::getenv("TOLVEX_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << doc.dump(2) << "\n";
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  // Parsed documents are compared, not text, so spacing and the order of keys do not matter. A
  // missing golden file fails in the parse.
  EXPECT_EQ(doc, json::parse(in)) << doc.dump(2);
}

TEST(JsonListing, FieldsAgreeWithTheImage) {
  const TestImageSpec recipe = GoldenRecipe();
  // The expected offsets are worked out from the recipe, not read from the tool's output.
  const TestImagePlaces places = PlacesOf(recipe);
  const json doc = RunJson({"--json", "bios.bin"}, recipe);
  EXPECT_EQ(doc["image"]["size"], kSize1M);
  EXPECT_EQ(doc["image"]["banked"], true);
  EXPECT_EQ(doc["image"]["chain_start"], places.chain_start);
  EXPECT_EQ(doc["image"]["area_end"], places.area_end);
  EXPECT_TRUE(doc["image"]["problem"].is_null());
  const json& modules = doc["modules"];
  // The system BIOS comes first and is not among the recipe's modules, so module i of the recipe
  // is entry i + 1 of the document.
  ASSERT_EQ(modules.size(), recipe.modules.size() + 1);
  EXPECT_EQ(modules[0]["listing_name"], "System BIOS");
  for (std::size_t i = 0; i < recipe.modules.size(); ++i) {
    const json& m = modules[i + 1];
    EXPECT_EQ(m["index"], i + 1);
    EXPECT_EQ(m["offset"], places.module_offsets[i]);
    EXPECT_EQ(m["module_id"], recipe.modules[i].module_id);
    EXPECT_EQ(m["stored_name"], recipe.modules[i].name);
    EXPECT_EQ(m["header_sum_ok"], true) << m["stored_name"];
    // A module's extent reaches to the start of the next one, and for the last module to the end
    // of the chain, so it counts any bytes between two modules as well.
    const std::uint32_t next =
        i + 1 < recipe.modules.size() ? places.module_offsets[i + 1] : places.chain_end;
    EXPECT_EQ(m["extent"], next - places.module_offsets[i]);
  }
  // Entry 1 is VIDEO.ROM (0x4080), entry 3 GROUP1.BIN (0x402A). Entry 4 is MISC.BIN, whose ID
  // 0x7000 has no option word, so its listing name is made from the ID and the offset 3.
  EXPECT_EQ(modules[1]["option_word"], "/vga");
  EXPECT_EQ(modules[3]["option_word"], "/group1");
  EXPECT_TRUE(modules[4]["option_word"].is_null());
  EXPECT_EQ(modules[4]["listing_name"], "Other(7000:0003)");
  EXPECT_EQ(modules[5]["id_offset"], 0xD000);
  const json& space = doc["space"];
  // Signed, because an over-full image has a negative remainder.
  EXPECT_EQ(space["remaining"].get<std::int64_t>(),
            space["total"].get<std::int64_t>() - space["used"].get<std::int64_t>());
  EXPECT_EQ(doc["boot_vga_rom"]["present"], true);
  // The ROM starts 0x10 bytes after the marker at 0x1C000, counted from the base of the top part
  // of the image.
  EXPECT_EQ(doc["boot_vga_rom"]["offset"], places.top_base + 0x1C010);
  // One bridge block from the boot block and two updates from CPUCODE.BIN, in that order. The last
  // is id 4, hence CPUID 0674.
  ASSERT_EQ(doc["microcode"].size(), 3u);
  EXPECT_EQ(doc["microcode"][0]["layout"], "bridge");
  EXPECT_EQ(doc["microcode"][0]["north_bridge"], "11223344");
  EXPECT_EQ(doc["microcode"][2]["source"], "module");
  EXPECT_EQ(doc["microcode"][2]["update_id"], "04");
  EXPECT_EQ(doc["microcode"][2]["cpuid"], "0674");
}

TEST(JsonListing, StoredNameBytesAreLatin1Characters) {
  TestImageSpec recipe;
  // The length 12 is given explicitly and must be kept in step with the bytes. They cover control
  // characters, the quote and backslash that JSON has to escape, and values from 0x80 up, which
  // are not valid UTF-8 by themselves.
  recipe.modules = {
      MakeTestModule(0x4012, std::string("A\x01\x1b[2J\"\\\x7f\x80\xe9\xff", 12), PatternBytes(8))};
  const json doc = RunJson({"--json", "bios.bin"}, recipe);
  EXPECT_EQ(doc["modules"][1]["stored_name"], "A\u0001\u001b[2J\"\\\u007f\u0080\u00e9\u00ff");
}

// jq, an independent reader, takes every document too and gives the name back
// as the UTF-8 of its Latin-1 characters.
TEST(JsonListing, JqReadsTheDocument) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, std::string("N\x01\x80\xe9\xff\"", 6), PatternBytes(8))};
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun listing = RunTolvex({"--json", "bios.bin"}, In(dir));
  ToolOptions jq = In(dir);
  jq.stdin_text = listing.out;
  // -j prints strings raw and adds no newline, so the output can be compared byte for byte: 0x80
  // becomes C2 80, 0xE9 becomes C3 A9 and 0xFF becomes C3 BF.
  const ToolRun read =
      RunTool("/usr/bin/jq", {"-j", ".modules[1].stored_name, \" \", .space.used"}, jq);
  EXPECT_EQ(read.exit_status, 0) << read.err;
  EXPECT_EQ(read.out, "N\x01\xc2\x80\xc3\xa9\xc3\xbf\" " +
                          std::to_string(json::parse(listing.out)["space"]["used"].get<int>()));
}

// UTF-8 of the Latin-1 characters of the bytes.
std::string AsLatin1(const std::string& bytes) {
  std::string text;
  // Unsigned, or bytes from 0x80 up could be negative and pass for ASCII in the test below.
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // The top two bits go into the first byte and the low six into the second. For 0xE9: 0xC0 |
      // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The document and the text listing of the same image tell the same story:
// every row's number, name, sizes and stored name, and the space report.
TEST(JsonListing, AgreesWithTheTextListing) {
  // Besides the golden recipe, an image without a system BIOS, whose first row is an ordinary
  // module, and one whose modules do not fit the space its area end allows.
  TestImageSpec no_bios;
  no_bios.size = kSize256K;
  no_bios.system_bios = false;
  no_bios.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 7)),
                     MakeTestModule(0x40A8, "ODD.BIN", PatternBytes(10, 8))};
  TestImageSpec full;
  full.modules = {MakeTestModule(0x4000, "LOGO.BMP", PatternBytes(20000, 2))};
  full.area_end_word = 0x2000;  // over-full: a negative remainder
  for (const TestImageSpec& recipe : {GoldenRecipe(), no_bios, full}) {
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
    const ToolRun text = RunTolvex({"bios.bin", "/D"}, In(dir));
    const json doc = json::parse(RunTolvex({"--json", "bios.bin"}, In(dir)).out);
    // The groups are the row number, the 16-character name column, the unpacked size and the
    // extent, both in hex, and the stored name, which may be empty. The figures in parentheses are
    // skipped.
    const std::regex row(
        R"( *(\d+)\. (.{16})  ([0-9A-F]+)h\([^)]*\) *([0-9A-F]+)h\([^)]*\) *(.*))");
    std::istringstream lines(text.out);
    std::size_t rows = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      // Headings, rules and the space report do not match and are passed over.
      if (!std::regex_match(line, m, row)) continue;
      // Stops before the index runs past the document's modules when the text has more rows.
      ASSERT_LT(rows, doc["modules"].size()) << line;
      const json& module = doc["modules"][rows++];
      std::string name = m[2];
      while (!name.empty() && name.back() == ' ') name.pop_back();
      EXPECT_EQ(module["index"], std::stoul(m[1]));
      EXPECT_EQ(module["listing_name"], name);
      EXPECT_EQ(module["unpacked_size"], std::stoul(m[3], nullptr, 16));
      EXPECT_EQ(module["extent"], std::stoul(m[4], nullptr, 16));
      EXPECT_EQ(module["stored_name"], AsLatin1(m[5].str()));
    }
    // Catches the opposite case: a module the text leaves out, or a row whose form the pattern no
    // longer matches.
    EXPECT_EQ(rows, doc["modules"].size()) << text.out;
    // Reads the hex number after a title; stoul stops at the first character that is no hex digit.
    const auto figure = [&](const std::string& title) {
      const std::size_t at = text.out.find(title);
      EXPECT_NE(at, std::string::npos) << title;
      return std::stoul(text.out.substr(at + title.size()), nullptr, 16);
    };
    EXPECT_EQ(doc["space"]["total"], figure("Total compress code space  = "));
    EXPECT_EQ(doc["space"]["used"], figure("Total compressed code size = "));
    // The text shows the remainder as an unsigned 32-bit number, the document as a signed one. The
    // cast brings them together: -16 becomes FFFFFFF0.
    EXPECT_EQ(static_cast<std::uint32_t>(doc["space"]["remaining"].get<std::int64_t>()),
              figure("Remain compress code space = "));
  }
}

TEST(JsonListing, FormsThatMeanTheListing) {
  const TestImageSpec recipe = GoldenRecipe();
  const json alone = RunJson({"--json", "bios.bin"}, recipe);
  EXPECT_EQ(RunJson({"--json", "bios.bin", "/D"}, recipe), alone);
  // Only the modules are compared, as the image goes by another name here. The lower-case /d must
  // mean the same as /D.
  EXPECT_EQ(RunJson({"--json", "BIOS.BIN", "/d"}, recipe, "BIOS.BIN")["modules"], alone["modules"]);
  // The _last form.
  EXPECT_EQ(RunJson({"--json", "/D"}, recipe)["modules"], alone["modules"]);
}

// Damage is reported inside the document, not by the status: RunJson expects 0 for both images.
TEST(JsonListing, DamagedImagesStillGiveADocument) {
  TestImageSpec no_marker;
  no_marker.marker = false;
  const json doc = RunJson({"--json", "bios.bin"}, no_marker);
  EXPECT_TRUE(doc["image"]["problem"].is_string());

  TestImageSpec bad_sum;
  bad_sum.modules = {MakeTestModule(0x4012, "A.BIN", PatternBytes(8))};
  std::vector<std::uint8_t> raw = MakeModuleBytes(bad_sum.modules[0]);
  // Changed after the module's bytes were built, so the sum stored in the header no longer fits.
  // XOR with a nonzero value always gives a different byte.
  raw[1] ^= 0x5A;
  bad_sum.modules[0].raw = raw;
  EXPECT_EQ(RunJson({"--json", "bios.bin"}, bad_sum)["modules"][1]["header_sum_ok"], false);
}

TEST(JsonListing, MissingImage) {
  ScratchDir dir;
  const ToolRun run = RunTolvex({"--json", "none.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 1);
  // Still a document, for the script that asked for one.
  EXPECT_EQ(json::parse(run.out), json::parse(R"({"schema_version": 1,
      "error": "none.bin: No such file or directory", "exit_status": 1})"));
  // The message goes to standard error as well, so standard output stays one document that parses.
  EXPECT_EQ(run.err, "tolvex: none.bin: No such file or directory\n");
}

}  // namespace
}  // namespace tolvex::test
