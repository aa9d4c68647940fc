// Option ROM facts of an image: the `rom` object of the JSON listing and the
// manifest, `--list-roms` and the ROM notices of `--verify`, on a builder
// image whose ROM modules are well formed or broken in one way each; the PCI
// facts checked against an independent reader of ROM headers (romheaders).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Both variables are removed from the tool's environment, so the exact texts expected below do not
// depend on the shell that starts the tests.
ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

// A stored module whose data no longer matches its CRC.
TestModule Undecodable(std::uint16_t id, const std::string& name) {
  TestModule m;
  m.raw = MakeModuleBytes(MakeTestModule(id, name, MakeRom({})));
  // The data begins at raw[0] + 2, so this flips one bit of data byte 100: with 30 in raw[0], byte
  // 132 of the module. The header stays whole, and the listing can still give the module's ID and
  // name.
  m.raw[m.raw[0] + 2 + 100] ^= 0x01;
  return m;
}

// Every ROM module of one kind of problem, or none, in chain order.
TestImageSpec RomsRecipe(bool with_undecodable = false) {
  // The undecodable module is left out by default: the tests that extract everything or count
  // faults need an image whose modules all decode.
  TestImageSpec s;
  s.size = kSize256K;
  s.area_end_word = 0xC000;
  // The order is relied on further down: slots are numbered along the chain, and the notices find
  // their offsets by index, OLD.ROM at 1, SHORT.ROM at 3 and JUNK.BIN at 4. SHORT.ROM declares 16
  // blocks of 512 bytes, 8192 in all, but holds 4096.
  s.modules = {
      MakeTestModule(0x4080, "VIDEO.ROM", MakeRom({.blocks = 8, .device = 0x0101}), true),
      MakeTestModule(0x4081, "OLD.ROM", MakeRom({.pci_data = false, .sum_error = 0x10})),
      MakeTestModule(0x4086, "LAN.ROM",
                     MakeRom({.blocks = 6,
                              .vendor = 0x8086,
                              .device = 0x1229,
                              .class_code = 0x020000,
                              .pci_pointer = 0x40,
                              .code_type = 3,
                              .last_image = false}),
                     true),
      MakeTestModule(0x4087, "SHORT.ROM", MakeRom({.blocks = 16, .file_bytes = 4096})),
      MakeTestModule(0x4088, "JUNK.BIN", PatternBytes(1000, 4)),
      MakeTestModule(0x4012, "OEM.BIN", PatternBytes(900, 5)),
      MakeTestModule(0x40A0, "ISA.ROM", MakeRom({.blocks = 2, .pci_data = false}), false, 0xD000),
      MakeTestModule(0x40A4, "CARD.ROM", MakeRom({.blocks = 1, .class_code = 0x0C0300})),
  };
  // Added last, so the indexes and slots of the other modules are the same with and without it.
  if (with_undecodable) s.modules.push_back(Undecodable(0x4089, "BAD.ROM"));
  s.checksums = true;
  return s;
}

struct Ran {
  ToolRun run;
  // Stays null unless the run was asked to parse its output.
  json doc;
};

// For commands that only read or are refused: every run gets a new directory, which must
// afterwards hold the unchanged image and nothing else. A run that extracts files can't go through
// here.
Ran RunOn(const TestImageSpec& recipe, const std::vector<std::string>& args, bool parse) {
  ScratchDir dir;
  const Bytes image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  Ran r;
  r.run = RunTolvex(args, In(dir));
  // Throws when the output is not JSON, which fails the test; a run that prints text must pass
  // false.
  if (parse) r.doc = json::parse(r.run.out);
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image) << "nothing is written";
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"}) << "no work file";
  return r;
}

// Gives the first module of that name, or null. The pointer leads into the document passed in, so
// that document must outlive it.
const json* ModuleNamed(const json& modules, const std::string& name) {
  for (const json& m : modules)
    if (m["stored_name"] == name) return &m;
  return nullptr;
}

// Three answers are kept apart: an object for a readable ROM, null for a module in a ROM slot that
// holds no readable ROM, and no "rom" key for modules of other kinds.
TEST(RomFacts, JsonListingGivesEveryRomModuleItsFacts) {
  const Ran r = RunOn(RomsRecipe(true), {"--json", "bios.bin"}, true);
  EXPECT_EQ(r.run.exit_status, 0) << r.run.err;
  const json& modules = r.doc["modules"];
  // Compared as JSON values, so the order of keys does not matter. SHORT.ROM has a null
  // checksum_ok because the bytes to sum are not all there. "segment" is expected only for the two
  // ISA modules, and is null for the one without an address.
  const std::map<std::string, json> expected = {
      {"VIDEO.ROM", json::parse(R"({"size": 4096, "checksum_ok": true, "pci": {"vendor": "1D0F",
          "device": "0101", "class": "030000", "code_type": 0, "last_image": true,
          "image_length": 4096}})")},
      {"OLD.ROM", json::parse(R"({"size": 2048, "checksum_ok": false, "pci": null})")},
      {"LAN.ROM", json::parse(R"({"size": 3072, "checksum_ok": true, "pci": {"vendor": "8086",
          "device": "1229", "class": "020000", "code_type": 3, "last_image": false,
          "image_length": 3072}})")},
      {"SHORT.ROM", json::parse(R"({"size": 8192, "checksum_ok": null, "pci": {"vendor": "1D0F",
          "device": "7A21", "class": "030000", "code_type": 0, "last_image": true,
          "image_length": 8192}})")},
      {"JUNK.BIN", nullptr},
      {"ISA.ROM", json::parse(R"({"size": 1024, "checksum_ok": true, "pci": null,
          "segment": "D000"})")},
      {"CARD.ROM", json::parse(R"({"size": 512, "checksum_ok": true, "pci": {"vendor": "1D0F",
          "device": "7A21", "class": "0C0300", "code_type": 0, "last_image": true,
          "image_length": 512}, "segment": null})")},
      {"BAD.ROM", nullptr},
  };
  for (const auto& [name, rom] : expected) {
    const json* m = ModuleNamed(modules, name);
    ASSERT_NE(m, nullptr) << name;
    // Must come before the lookup: operator[] on a const object needs the key to exist, and a
    // plain comparison could not tell a missing key from null.
    ASSERT_TRUE(m->contains("rom")) << name;
    EXPECT_EQ((*m)["rom"], rom) << name;
  }
  for (const char* other : {"SYSBIOS.BIN", "OEM.BIN"})
    EXPECT_FALSE(ModuleNamed(modules, other)->contains("rom")) << other;
}

// The listing and the manifest come from two runs on the same recipe, in separate directories, and
// are compared module by module.
TEST(RomFacts, ExtractAllManifestCarriesTheSameFacts) {
  const TestImageSpec recipe = RomsRecipe();
  const json listing = RunOn(recipe, {"--json", "bios.bin"}, true).doc;
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, In(dir));
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  std::ifstream in(dir / "out" / "manifest.json");
  const json manifest = json::parse(in);
  // Stops the test on a difference, as the loop uses one index for both lists.
  ASSERT_EQ(manifest["modules"].size(), listing["modules"].size());
  for (std::size_t i = 0; i < listing["modules"].size(); ++i) {
    const json& m = listing["modules"][i];
    // The word "absent" stands in for a missing key, so a null on one side and no key on the other
    // count as different.
    EXPECT_EQ(manifest["modules"][i].value("rom", json("absent")), m.value("rom", json("absent")))
        << m["stored_name"];
  }
}

// The whole output is compared, column widths included. Rows follow the chain and not the slot, so
// PCI ROM[D] comes after the ISA rows; a broken ROM shows its trouble in the checksum column and
// changes neither the exit status nor stderr.
TEST(RomFacts, ListRomsPrintsOneLinePerRomModule) {
  const Ran r = RunOn(RomsRecipe(true), {"--list-roms", "bios.bin"}, false);
  EXPECT_EQ(r.run.exit_status, 0) << r.run.err;
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.out,
            "Option ROMs of bios.bin\n"
            "slot        module  device     class     size  checksum     name\n"
            "VGA ROM[1]  4080h   1D0F:0101  030000    4096  ok           VIDEO.ROM\n"
            "VGA ROM[2]  4081h   -          -         2048  sum 10h      OLD.ROM\n"
            "PCI ROM[A]  4086h   8086:1229  020000    3072  ok           LAN.ROM\n"
            "PCI ROM[B]  4087h   1D0F:7A21  030000    8192  past end     SHORT.ROM\n"
            "PCI ROM[C]  4088h   -          -            -  no ROM       JUNK.BIN\n"
            "ISA ROM[A]  40A0h   -          -         1024  ok           ISA.ROM\n"
            "ISA ROM[1]  40A4h   1D0F:7A21  0C0300     512  ok           CARD.ROM\n"
            "PCI ROM[D]  4089h   -          -            -  undecodable  BAD.ROM\n");
}

// The list must agree with the full listing on facts, offset and module ID, each ROM being looked
// up there by its stored name.
TEST(RomFacts, ListRomsJson) {
  const Ran r = RunOn(RomsRecipe(true), {"--list-roms", "--json", "bios.bin"}, true);
  EXPECT_EQ(r.run.exit_status, 0);
  const json& roms = r.doc["roms"];
  // Seven of the recipe's eight modules, as OEM.BIN is no ROM, and BAD.ROM.
  ASSERT_EQ(roms.size(), 8u);
  const json listing = RunOn(RomsRecipe(true), {"--json", "bios.bin"}, true).doc;
  for (const json& rom : roms) {
    const json* m = ModuleNamed(listing["modules"], rom["stored_name"]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rom["rom"], (*m)["rom"]) << rom["stored_name"];
    EXPECT_EQ(rom["offset"], (*m)["offset"]);
    EXPECT_EQ(rom["module_id"], (*m)["module_id"]);
  }
  // Slot names start again for each kind: VIDEO.ROM and CARD.ROM are both "1", in the VGA and the
  // numbered ISA slots, while ISA.ROM has the letter "A".
  EXPECT_EQ(roms[0]["slot"], "1");
  EXPECT_EQ(roms[6]["slot"], "1");
  EXPECT_EQ(roms[5]["slot"], "A");
  EXPECT_EQ(roms[4]["problem"], "it does not begin with 55 AA");
  // Position 0 makes rfind a test of the beginning only; the rest of the message is left open.
  EXPECT_EQ(roms[7]["problem"].get<std::string>().rfind("CRC error", 0), 0u) << roms[7];
  EXPECT_TRUE(roms[0]["problem"].is_null());
}

TEST(RomFacts, ListRomsCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // first line
  };
  const Case cases[] = {
      {{"--list-roms", "bios.bin", "/vga", "x.rom"},
       2,
       "tolvex: --list-roms takes an image and no option words"},
      {{"--list-roms", "--verify", "bios.bin"},
       2,
       "tolvex: --verify: can't go with --list-roms"},
      {{"--extract-all", "d", "--list-roms", "bios.bin"},
       2,
       "tolvex: --list-roms: can't go with --extract-all"},
      {{"--list-roms", "missing.bin"}, 1, "tolvex: missing.bin: No such file or directory"},
  };
  for (const Case& c : cases) {
    const Ran r = RunOn(RomsRecipe(), c.args, false);
    EXPECT_EQ(r.run.exit_status, c.status) << c.args[1];
    EXPECT_EQ(r.run.err.substr(0, r.run.err.find('\n')), c.err);
    EXPECT_EQ(r.run.out, "");
  }
}

// Malformed ROMs are notices and no faults, so the exit status stays 0. The messages are read from
// the JSON findings and then looked for in the text output of a second run.
TEST(RomFacts, VerifyGivesNoticesForMalformedRomHeaders) {
  const Ran text = RunOn(RomsRecipe(), {"--verify", "bios.bin"}, false);
  EXPECT_EQ(text.run.exit_status, 0) << text.run.out;
  const Ran r = RunOn(RomsRecipe(), {"--verify", "--json", "bios.bin"}, true);
  EXPECT_EQ(r.doc["faults"], 0) << r.doc.dump(2);
  std::vector<std::string> rom_notices;
  for (const json& f : r.doc["findings"]) {
    // Other checks may have findings of their own; only those on ROMs are collected.
    if (f["check"] != "rom") continue;
    EXPECT_EQ(f["severity"], "notice");
    rom_notices.push_back(f["message"]);
  }
  // Works out a module's offset from the recipe and writes it as the tool does, with five hex
  // digits and an "h", so a changed module size does not break the expected lines.
  const auto at = [](std::size_t index) {
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", PlacesOf(RomsRecipe()).module_offsets[index]);
    return std::string(text);
  };
  // OLD.ROM has two problems and gives two notices, where 10h is the sum error it was built with.
  // JUNK.BIN gives one, as without the signature there is no header to look into. ISA.ROM has no
  // PCI data either, but is expected to give none.
  const std::vector<std::string> expected = {
      "ROM module \"OLD.ROM\" at " + at(1) +
          " (VGA ROM[2]): checksum: the 8-bit sum of its 2048 bytes is 10h, not 00h",
      "ROM module \"OLD.ROM\" at " + at(1) +
          " (VGA ROM[2]): PCI data structure: no \"PCIR\" inside the ROM at 001Ch, where the word "
          "at 18h points",
      "ROM module \"SHORT.ROM\" at " + at(3) +
          " (PCI ROM[B]): size: byte 2 declares 8192 bytes (16 blocks of 512), only 4096 are there",
      "ROM module \"JUNK.BIN\" at " + at(4) +
          " (PCI ROM[C]): signature: it does not begin with 55 AA",
  };
  EXPECT_EQ(rom_notices, expected);
  // The prefix and the line break are part of the search, so each message must fill its line to
  // the end.
  for (const std::string& line : expected)
    EXPECT_NE(text.run.out.find("notice: " + line + "\n"), std::string::npos) << line;
}

// What romheaders prints for the fields of the PCI data structure.
std::map<std::string, std::string> RomHeaderFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  // Group 1 is the field name, group 2 the hex value and group 3 the decimal byte count that only
  // a length in blocks has.
  const std::regex field(
      R"(^\s+(Vendor ID|Device ID|Class Code|Image Length|Code Type|Last-Image Flag): (0x[0-9a-fA-F]+)(?: blocks \((\d+) bytes\))?)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, field)) continue;
    // The byte count wins where there is one: "Image Length: 0x8 blocks (4096 bytes)" is kept as
    // "4096", "Vendor ID: 0x1d0f" as "0x1d0f".
    fields[m[1]] = m[3].matched ? m[3].str() : m[2].str();
  }
  return fields;
}

// Brings the tool's "1D0F" into the form "0x1d0f" for comparison as text. The cast to unsigned
// char is needed because tolower is undefined for negative values.
std::string LowerHex(const json& hex) {
  std::string text = "0x" + hex.get<std::string>();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Extracts every module and lets the other program read the extracted files, so both look at the
// same decoded bytes.
TEST(RomFacts, PciFactsAgreeWithRomheaders) {
  const TestImageSpec recipe = RomsRecipe();
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, In(dir));
  ASSERT_EQ(run.exit_status, 0) << run.out;
  std::ifstream in(dir / "out" / "manifest.json");
  const json manifest = json::parse(in);
  unsigned compared = 0;
  for (const json& m : manifest["modules"]) {
    // The order of the tests matters: "pci" may only be asked for once "rom" is known to be there
    // and not null.
    if (!m.contains("rom") || m["rom"].is_null() || m["rom"]["pci"].is_null()) continue;
    const json& pci = m["rom"]["pci"];
    ToolOptions options = In(dir);
    const ToolRun headers = RunTool(
        "/usr/bin/romheaders", {(dir / "out" / m["file"].get<std::string>()).string()}, options);
    const auto fields = RomHeaderFields(headers.out);
    SCOPED_TRACE(m["stored_name"].get<std::string>() + "\n" + headers.out);
    // at() throws when a field was not printed, so missing output fails the test instead of
    // passing as an empty string.
    EXPECT_EQ(fields.at("Vendor ID"), LowerHex(pci["vendor"]));
    EXPECT_EQ(fields.at("Device ID"), LowerHex(pci["device"]));
    EXPECT_EQ(fields.at("Class Code"), LowerHex(pci["class"]));
    EXPECT_EQ(fields.at("Image Length"), std::to_string(pci["image_length"].get<unsigned>()));
    EXPECT_EQ(std::stoul(fields.at("Code Type"), nullptr, 16), pci["code_type"].get<unsigned>());
    // Bit 7 marks the last image, so 0x80 is true and 0x00 false; the other bits are ignored.
    EXPECT_EQ((std::stoul(fields.at("Last-Image Flag"), nullptr, 16) & 0x80) != 0,
              pci["last_image"].get<bool>());
    ++compared;
  }
  // Without this count the test would pass if every module were skipped.
  EXPECT_EQ(compared, 4u) << "VIDEO, LAN, SHORT and CARD carry a PCI data structure";
}

// The bundled sample carries a PCI ROM with its data structure, for the
// examples of the manual and the README.
TEST(RomFacts, BundledSampleListsItsRoms) {
  // The sample is copied, so the run works in the scratch directory and not in the source tree.
  ScratchDir dir;
  std::filesystem::copy_file(std::filesystem::path(TOLVEX_SOURCE_DIR) / "samples" / "sample.bin",
                             dir / "sample.bin");
  const ToolRun run = RunTolvex({"--list-roms", "sample.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0);
  // Sizes and IDs are those of the bundled file; replacing the sample means changing these lines
  // too.
  EXPECT_EQ(run.out,
            "Option ROMs of sample.bin\n"
            "slot        module  device     class     size  checksum     name\n"
            "VGA ROM[1]  4080h   1D0F:7A21  030000   32768  ok           VIDEO.ROM\n"
            "PCI ROM[A]  4086h   1D0F:3C50  020000   12288  ok           LANBOOT.ROM\n");
}

}  // namespace
}  // namespace tolvex::test
