// `tolvex --verify IMAGE`: faults make the status 1, notices do not; the
// image and its directory stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// Runs the tool with --verify on images built in memory and compares its exit status, its text and
// its JSON findings with what the image should bring. A typical test fills a TestImageSpec, builds
// the bytes, perhaps damages a few of them, and hands them to Verify(), which runs the tool twice
// and returns both results. Offsets for the damage come from PlacesOf(), which must be given the
// recipe the bytes were built from, or the damage lands elsewhere. Tests that need another option,
// a prepared directory or a missing image call RunTolvex() themselves. The last suite does the
// same checks on the census twins.
struct Verified {
  ToolRun text;
  json doc;
};

// Takes the finished bytes, so a caller does all damage beforehand. The text run and the JSON run
// see the same file in the same directory, and the two checks at the end come after both, so a
// write by either one shows.
Verified Verify(const std::vector<std::uint8_t>& image) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", image);
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  Verified v;
  v.text = RunTolvex({"--verify", "bios.bin"}, options);
  const ToolRun as_json = RunTolvex({"--verify", "--json", "bios.bin"}, options);
  // Compared here once, so callers can test v.text.exit_status alone and have it stand for the
  // JSON run too.
  EXPECT_EQ(as_json.exit_status, v.text.exit_status);
  // Output that is not valid JSON makes parse() throw, which ends the calling test as failed.
  v.doc = json::parse(as_json.out);
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image) << "verify writes nothing";
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"}) << "and leaves no file";
  return v;
}

// The findings of one check, as "severity check" words.
std::vector<std::string> Kinds(const json& doc) {
  // Order and duplicates are kept: PictureModules counts equal entries to show that a finding
  // comes exactly once.
  std::vector<std::string> kinds;
  for (const json& f : doc["findings"])
    kinds.push_back(f["severity"].get<std::string>() + " " + f["check"].get<std::string>());
  return kinds;
}

// Compares the whole string, so the severity counts too: "notice decode" does not satisfy a search
// for "fault decode".
bool Has(const std::vector<std::string>& kinds, const std::string& kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The base recipe that other tests change. The order of the modules matters: the damage cases
// reach OEM.BIN as index 1 for packed data and ISA.ROM as index 2 for stored data, and
// PictureModules expects the logo it appends at index 3.
TestImageSpec Sound() {
  TestImageSpec s;
  s.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x0101), true),
               MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 3), true),
               MakeTestModule(0x40A0, "ISA.ROM", MakeOptionRom(1, 0x1D0F, 2), false, 0xD000)};
  s.checksums = true;
  return s;
}

TEST(Verify, ASoundImageHasNoFindings) {
  const Verified v = Verify(BuildTestImage(Sound()));
  EXPECT_EQ(v.text.exit_status, 0) << v.text.out;
  EXPECT_EQ(v.text.out, "bios.bin: 0 faults, 0 notices: sound\n");
  EXPECT_EQ(v.doc["ok"], true);
  EXPECT_TRUE(v.doc["findings"].empty());
}

TEST(Verify, ImagesTolvexWroteAreSound) {
  // Every form of checksum places, as a run of tolvex leaves them.
  for (const BlockPage block : {BlockPage::kCode, BlockPage::kErased, BlockPage::kImd}) {
    SCOPED_TRACE(static_cast<int>(block));
    TestImageSpec recipe = Sound();
    // Leaves the checksum words unset, so the first --verify has something to report; the /oem1
    // run in between must then put them right.
    recipe.checksums = false;
    recipe.area_end_word = 0xC000;
    recipe.block_word = 0xC000;
    recipe.block_page = block;
    recipe.flags = 2;  // the block bit; boot code in the page keeps the word
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
    WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
    ToolOptions options;
    options.cwd = dir.path;
    const ToolRun before = RunTolvex({"--verify", "bios.bin"}, options);
    // The image is only a notice away from sound here, hence status 0. Without this check the
    // final "sound" could come from an image that needed no work.
    EXPECT_NE(before.out.find("notice: the checksum pass would rewrite"), std::string::npos)
        << before.out;
    EXPECT_EQ(before.exit_status, 0);
    EXPECT_EQ(RunTolvex({"bios.bin", "/oem1", "oem.bin"}, options).exit_status, 0);
    const ToolRun after = RunTolvex({"--verify", "bios.bin"}, options);
    // The full line is compared, so a single notice left over by the run fails the test as well.
    EXPECT_EQ(after.out, "bios.bin: 0 faults, 0 notices: sound\n");
  }
}

struct FaultCase {
  const char* name;
  // Gets the recipe to look up offsets and the built image to change. The image already exists
  // when this runs, so a change to the recipe would have no effect.
  std::function<void(TestImageSpec&, std::vector<std::uint8_t>&)> damage;
  std::string finding;  // "fault check" or "notice check"
  int status;
  std::string text;  // a part of the finding's line
};

// The index is that of the module in s.modules, and the result is an offset into the image built
// from the same s.
std::uint32_t ModuleAt(const TestImageSpec& s, std::size_t i) {
  return PlacesOf(s).module_offsets[i];
}

TEST(Verify, FaultsAndNotices) {
  // Each entry names one kind of damage and the check that must report it. Damage that touches a
  // module or the marker is a fault with status 1; a wrong checksum word or stray data in the area
  // is a notice and keeps status 0. The text "at 10" stops early because the offset of OEM.BIN
  // depends on the packed size of the module before it.
  const FaultCase cases[] = {
      {"header sum",
       [](TestImageSpec& s, std::vector<std::uint8_t>& b) { b[ModuleAt(s, 1) + 1] ^= 0x40; },
       "fault header_sum", 1, "fault:  module \"OEM.BIN\" at 10"},
      {"packed data damaged",
       [](TestImageSpec& s, std::vector<std::uint8_t>& b) {
         const std::uint32_t at = ModuleAt(s, 1);
         // Changes 30 bytes, offsets 60 to 89 of the module. XOR with a value other than zero
         // makes sure that each of them really differs.
         for (std::uint32_t i = 60; i < 90; ++i) b[at + i] ^= 0xA5;
       },
       "fault decode", 1, "does not decode"},
      {"stored data damaged",
       [](TestImageSpec& s, std::vector<std::uint8_t>& b) { b[ModuleAt(s, 2) + 40] ^= 1; },
       "fault decode", 1, "CRC error"},
      {"no marker",
       [](TestImageSpec&, std::vector<std::uint8_t>& b) {
         // Goes through the whole image and spoils the first character of each marker, so no
         // second copy is left to be found. The bound i + 6 keeps the comparison inside the image.
         for (std::size_t i = 0; i + 6 <= b.size(); ++i)
           if (std::equal(b.begin() + i, b.begin() + i + 6, "*BBSS*")) b[i] = 'x';
       },
       "fault layout", 1, "*BBSS*"},
      {"checksum word off",
       [](TestImageSpec& s, std::vector<std::uint8_t>& b) {
         b[PlacesOf(s).top_base + 0x1E054] ^= 1;
       },
       "notice checksum", 0, "checksum word at 1E054h: it holds"},
      {"leftover bytes after the chain",
       [](TestImageSpec& s, std::vector<std::uint8_t>& b) { b[PlacesOf(s).chain_end + 9] = 0; },
       "notice after_chain", 0, "leftover bytes right after the chain"},
      {"data further on in the area",
       [](TestImageSpec&, std::vector<std::uint8_t>& b) {
         // 18000h up to but not including 18100h is 100h bytes, the 256 in the expected text.
         for (std::uint32_t i = 0x18000; i < 0x18100; ++i) b[i] = 0x11;
       },
       "notice area_data", 0, "data that is not a module at 18000h (256 bytes)"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recipe and image for each case, so damage does not add up from one to the next.
    TestImageSpec recipe = Sound();
    std::vector<std::uint8_t> image = BuildTestImage(recipe);
    c.damage(recipe, image);
    const Verified v = Verify(image);
    EXPECT_EQ(v.text.exit_status, c.status) << v.text.out;
    // Asks whether the finding is present, not whether it is alone, since one damaged spot may
    // upset more than one check.
    EXPECT_TRUE(Has(Kinds(v.doc), c.finding)) << v.doc.dump(2);
    EXPECT_NE(v.text.out.find(c.text), std::string::npos) << v.text.out;
    // A notice keeps "ok" true, in step with the exit status.
    EXPECT_EQ(v.doc["ok"], c.status == 0);
  }
}

TEST(Verify, ModulePastTheAreaEnd) {
  TestImageSpec recipe = Sound();
  // Takes the place of the module at index 1, so one sound module still stands before it. The 6000
  // bytes are 1770h, more than the 1000h that the end word allows.
  recipe.modules[1] = MakeTestModule(0x4012, "OEM.BIN", PatternBytes(6000, 3));
  recipe.area_end_word = 0x1000;  // the area ends inside the second chain module
  const Verified v = Verify(BuildTestImage(recipe));
  EXPECT_EQ(v.text.exit_status, 1);
  EXPECT_TRUE(Has(Kinds(v.doc), "fault chain")) << v.doc.dump(2);
}

TEST(Verify, AModuleOverTheChecksumWord) {
  TestImageSpec recipe;
  // The area is declared to end past the checksum word at 1E054h, and the
  // module reaches over it.
  recipe.area_end_word = 0xF000;
  recipe.modules = {MakeTestModule(0x4012, "BIG.BIN", PatternBytes(0xE100, 1))};
  const Verified v = Verify(BuildTestImage(recipe));
  EXPECT_EQ(v.text.exit_status, 1);
  EXPECT_NE(v.text.out.find("overlaps the checksum word at 1E054h"), std::string::npos)
      << v.text.out;
}

TEST(Verify, BootBlockVgaRom) {
  TestImageSpec recipe = Sound();
  recipe.vga_marker_paragraph = 0x1C000;
  recipe.boot_vga_rom = MakeOptionRom(4, 0x1D0F, 0x0404);
  recipe.checksums = true;
  // The undamaged image must pass first, so that the status 1 further down can come only from the
  // changed byte.
  EXPECT_EQ(Verify(BuildTestImage(recipe)).text.exit_status, 0);
  std::vector<std::uint8_t> image = BuildTestImage(recipe);
  // The ROM starts one paragraph of 16 bytes after the marker, at 1C010h. Flipping bit 4 of its
  // byte 100 moves the 8-bit sum by 10h up or down, so the sum cannot come out the same.
  image[PlacesOf(recipe).top_base + 0x1C010 + 100] ^= 0x10;
  const Verified bad_sum = Verify(image);
  EXPECT_EQ(bad_sum.text.exit_status, 1);
  EXPECT_NE(bad_sum.text.out.find("boot-block VGA ROM at 1C010h: its byte sum is"),
            std::string::npos)
      << bad_sum.text.out;
}

// A 256-colour logo of 8 x 2 pixels.
std::vector<std::uint8_t> Logo256() {
  // Four signature bytes, then width 8 and height 2 as 16-bit words, low byte first.
  std::vector<std::uint8_t> logo = {'O', 'R', 'B', 'M', 8, 0, 2, 0};
  // One byte for each of the 8 x 2 pixels. With the "RGB " tag and 256 palette entries of 3 bytes
  // the logo has 8 + 16 + 4 + 768 = 796 bytes.
  logo.resize(8 + 16, 1);
  for (const char c : std::string("RGB ")) logo.push_back(static_cast<std::uint8_t>(c));
  logo.resize(logo.size() + 768, 0x20);
  return logo;
}

TEST(Verify, PictureModules) {
  struct PictureCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::string finding;
    int status;
    std::string text;  // the finding's line, after the module's place
  };
  std::vector<std::uint8_t> cut = Logo256();
  // Leaves 795 bytes, the size the expected text quotes.
  cut.pop_back();
  const PictureCase cases[] = {
      {"a logo of a known form", Logo256(), "notice picture", 0,
       ": 256-colour bitmap, 8 x 2, 256 colours, signature \"ORBM\"\n"},
      {"a logo cut short", cut, "fault picture", 1,
       " is a logo whose size (795 bytes) does not fit its width and height\n"},
      {"something else", PatternBytes(600, 4), "notice picture", 0,
       " is of a form tolvex does not know (600 bytes)\n"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe = Sound();
    recipe.modules.push_back(MakeTestModule(0x4000, "LOGO.BMP", c.data, true));
    const Verified v = Verify(BuildTestImage(recipe));
    EXPECT_EQ(v.text.exit_status, c.status) << v.text.out;
    const std::vector<std::string> kinds = Kinds(v.doc);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), c.finding), 1) << v.text.out;
    // Five hex digits, the h and the closing NUL take 7 bytes; an offset of six digits would still
    // fit.
    char at[8];
    std::snprintf(at, sizeof at, "%05Xh", ModuleAt(recipe, 3));
    // The severity is the first word of the finding. It is padded to 7 characters to match the
    // tool's columns: "notice:" gets no space and "fault:" gets one, so two spaces follow "fault:"
    // once the text is joined on.
    const std::string line = c.finding.substr(0, c.finding.find(' ')) + ":";
    EXPECT_NE(v.text.out.find(line + std::string(7 - line.size(), ' ') +
                              " picture module \"LOGO.BMP\" at " + at + c.text),
              std::string::npos)
        << v.text.out;
  }
}

// Does not go through Verify(), which writes the image into a directory of its own; here file and
// directory must lose their write permission before the tool starts.
TEST(Verify, AReadOnlyImageInAReadOnlyDirectory) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "ro");
  WriteFileBytes(dir / "ro" / "bios.bin", BuildTestImage(Sound()));
  std::filesystem::permissions(dir / "ro" / "bios.bin", std::filesystem::perms::owner_read);
  std::filesystem::permissions(
      dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ToolOptions options;
  options.cwd = dir / "ro";
  const ToolRun run = RunTolvex({"--verify", "bios.bin"}, options);
  // Restored before the checks, because the file cannot be deleted from a directory without write
  // permission.
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "bios.bin: 0 faults, 0 notices: sound\n");
}

TEST(Verify, MissingImageAndStrayWords) {
  ScratchDir dir;
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun missing = RunTolvex({"--verify", "none.bin"}, options);
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("none.bin"), std::string::npos);
  // The image is missing here too, yet the status is 2 and not 1: the stray words are refused
  // ahead of the missing file.
  const ToolRun words = RunTolvex({"--verify", "none.bin", "/vga", "a.rom"}, options);
  EXPECT_EQ(words.exit_status, 2);
  EXPECT_TRUE(ListDirectory(dir.path).empty());
}

std::uint8_t ModuleSum(const std::vector<std::uint8_t>& module) {
  std::uint8_t sum = 0;
  // Wraps at 256, so F0h + 20h gives 10h. Header bytes count like the data.
  for (std::uint8_t b : module) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

// The byte after the System BIOS module is its 8-bit sum: a fault where it
// is not, but a notice beside an XGROUP module of ID 407Fh, whose boards do
// not check it; the document gives both bytes.
TEST(Verify, SystemBiosSumByteByGeneration) {
  struct Case {
    const char* name;
    std::uint16_t xgroup;  // 0: none
    bool sum_kept;
    std::string finding;  // empty: none
  };
  const Case cases[] = {
      {"kept, no XGROUP", 0, true, ""},
      {"kept, newer XGROUP", 0x407F, true, ""},
      {"erased, no XGROUP", 0, false, "fault system_bios_sum"},
      {"erased, older XGROUP", 0x4100, false, "fault system_bios_sum"},
      {"erased, newer XGROUP", 0x407F, false, "notice system_bios_sum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe = Sound();
    recipe.system_bios_sum_byte = c.sum_kept;
    if (c.xgroup != 0)
      recipe.modules.push_back(MakeTestModule(c.xgroup, "XGROUP.BIN", PatternBytes(4000, 8), true));
    const auto image = BuildTestImage(recipe);
    const Verified v = Verify(image);
    // Stays null when no finding of this check turns up, which is what the cases with an empty
    // finding expect.
    json found;
    for (const json& f : v.doc["findings"])
      if (f["check"] == "system_bios_sum") found = f;
    if (c.finding.empty()) {
      EXPECT_TRUE(found.is_null()) << v.doc.dump(2);
      continue;
    }
    // Must be an ASSERT: the lines below read fields of the finding. It ends the whole test, not
    // just this case.
    ASSERT_FALSE(found.is_null()) << v.doc.dump(2);
    EXPECT_EQ(found["severity"].get<std::string>() + " system_bios_sum", c.finding);
    // Rebuilds the System BIOS module that BuildTestImage() puts at offset 0, so its size is also
    // the offset of the byte after it. Name, ID and pattern must stay equal to those of the
    // builder.
    const auto bios =
        MakeModuleBytes(MakeTestModule(0x5000, "SYSBIOS.BIN", PatternBytes(0x8000, 0x50)));
    EXPECT_EQ(found["offset"], bios.size());
    EXPECT_EQ(found["stored"], "FF");
    char computed[3];
    std::snprintf(computed, sizeof computed, "%02X", ModuleSum(bios));
    EXPECT_EQ(found["computed"], computed);
    EXPECT_EQ(v.text.exit_status, c.finding.starts_with("fault") ? 1 : 0) << v.text.out;
  }
}

// Shaped like census image 010: 256 KB, the chain starting at 0 and ending
// below the top 128 KB, the System BIOS module above it at the start of the
// top block, the marker record at 37AA0h with the block flag set.
struct ChainAtZero {
  TestImageSpec recipe;
  std::vector<std::uint8_t> image;
  std::uint32_t bios_at = 0;
  std::uint32_t bios_header = 0;
  std::uint32_t bios_size = 0;

  ChainAtZero() {
    recipe.size = kSize256K;
    // Keeps the builder from placing its own System BIOS module; the constructor copies one in
    // further down.
    recipe.system_bios = false;
    recipe.marker_offset = 0x7AA0;
    recipe.page_word = 0x7000;
    recipe.area_end_word = 0x6000;
    recipe.block_word = 0x7046;
    recipe.flags = 2;
    recipe.block_page = BlockPage::kCode;
    recipe.checksums = true;
    recipe.modules = {MakeTestModule(0x4001, "CPUCODE.BIN", PatternBytes(16384, 1), true),
                      MakeTestModule(0x4003, "ACPITBL.BIN", PatternBytes(2900, 2), true),
                      MakeTestModule(0x4100, "FONT.BIN", PatternBytes(14800, 3)),
                      MakeTestModule(0x400E, "YGROUP.ROM", PatternBytes(5600, 4), true),
                      MakeTestModule(0x4007, "HPM.BIN", PatternBytes(5200, 5))};
    image = BuildTestImage(recipe);
    // Looked up once the recipe is complete: 20000h, where the top 128 KB of a 256 KB image begin.
    bios_at = PlacesOf(recipe).top_base;
    const std::vector<std::uint8_t> bios =
        MakeModuleBytes(MakeTestModule(0x5000, "ORIGINL.BIN", PatternBytes(0x8000, 6), true));
    // The first byte of an LZH header gives its size without the first two bytes, so the packed
    // data starts 2 further on.
    bios_header = bios[0] + 2u;
    bios_size = static_cast<std::uint32_t>(bios.size());
    std::copy(bios.begin(), bios.end(), image.begin() + bios_at);
    // The sum byte sits directly behind the module and is made from the undamaged bytes, so later
    // damage does not carry over into it.
    image[bios_at + bios_size] = ModuleSum(bios);
  }
};

TEST(Verify, SystemBiosAboveAChainThatStartsAtZero) {
  struct Case {
    const char* name;
    std::function<void(ChainAtZero&)> damage;
    std::string finding;  // empty: no fault at all
    std::string text;
  };
  // The expected texts name 20000h because the module sits at the start of the top block. The last
  // one stops at "at 2", as the full offset depends on the packed size.
  const Case cases[] = {
      {"as_the_factory_keeps_it", [](ChainAtZero&) {}, "", ""},
      {"a_flipped_byte_in_its_packed_data",
       [](ChainAtZero& z) { z.image[z.bios_at + z.bios_header + 200] ^= 0x10; }, "fault decode",
       "System BIOS module \"ORIGINL.BIN\" at 20000h does not decode"},
      {"its_header_sum_broken", [](ChainAtZero& z) { z.image[z.bios_at + 1] ^= 0x40; },
       "fault header_sum", "System BIOS module \"ORIGINL.BIN\" at 20000h: header sum error"},
      {"no_module_there",
       [](ChainAtZero& z) {
         // Wiping the first 64 bytes takes the header away, so the place looks erased instead of
         // holding a broken module.
         std::fill(z.image.begin() + z.bios_at, z.image.begin() + z.bios_at + 64, 0xFF);
       },
       "fault layout", "no System BIOS module (module ID 5000h) at 20000h"},
      {"its_sum_byte_off_by_one", [](ChainAtZero& z) { ++z.image[z.bios_at + z.bios_size]; },
       "fault system_bios_sum", "the byte after the System BIOS module, at 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainAtZero z;
    c.damage(z);
    const Verified v = Verify(z.image);
    if (c.finding.empty()) {
      EXPECT_EQ(v.text.exit_status, 0) << v.text.out;
      // Asks for no faults and leaves notices open, unlike the tests that compare the full "sound"
      // line.
      EXPECT_EQ(v.doc["faults"], 0) << v.doc.dump(2);
      EXPECT_NE(v.text.out.find("bios.bin: 0 faults"), std::string::npos) << v.text.out;
    } else {
      EXPECT_EQ(v.text.exit_status, 1);
      EXPECT_TRUE(Has(Kinds(v.doc), c.finding)) << v.doc.dump(2);
      EXPECT_NE(v.text.out.find(c.text), std::string::npos) << v.text.out;
    }
  }
}

// Every image of the census boots on its board: its twin has no fault, and
// the check decodes the System BIOS module where the twin keeps it.
class EveryTwin : public testing::TestWithParam<std::size_t> {};

TEST_P(EveryTwin, IsSound) {
  const CensusImage& record = CachedCensus().at(GetParam());
  // Guards the dereference of system_bios below.
  ASSERT_TRUE(record.system_bios);
  const Verified v = Verify(CachedTwin(record));
  EXPECT_EQ(v.text.exit_status, 0) << v.text.out;
  EXPECT_EQ(v.doc["faults"], 0);
  // A flipped byte inside the System BIOS module's packed data is seen.
  std::vector<std::uint8_t> damaged = CachedTwin(record);
  const CensusModule& bios = *record.system_bios;
  // Hits the middle of the packed data. header_size is the count from the header's first byte,
  // hence the 2 added, as in ChainAtZero. The flip is made in a copy, so the cached twin stays
  // whole for other tests.
  damaged[bios.offset + bios.header_size + 2 + bios.packed_size / 2] ^= 0x01;
  const Verified d = Verify(damaged);
  EXPECT_EQ(d.text.exit_status, 1) << d.text.out;
  EXPECT_TRUE(Has(Kinds(d.doc), "fault decode")) << d.doc.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Census, EveryTwin, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

}  // namespace
}  // namespace tolvex::test
