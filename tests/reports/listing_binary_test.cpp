// `tolvex IMAGE /D` run as a user runs it: the whole standard output against
// a golden file, the image unchanged, no work file left. Regenerate the
// golden files deliberately with TOLVEX_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

const std::filesystem::path kGoldenDir = std::filesystem::path(TOLVEX_REPORTS_TEST_DIR) / "golden";

std::vector<std::uint8_t> MicrocodeModule(std::initializer_list<std::uint8_t> ids) {
  std::vector<std::uint8_t> data;
  for (std::uint8_t id : ids) {
    const auto block = MakeMicrocodeUpdate(id, 0x0670 + id, id % 3 == 0 ? 16 : 1);
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

struct GoldenCase {
  const char* name;
  std::function<void(TestImageSpec&)> shape;
};

const GoldenCase kCases[] = {
    {"small_128k",
     [](TestImageSpec& s) {
       s.modules = {
           MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(32, 0x1D0F, 0x0101)),
           MakeTestModule(0x4000, "LOGO.BMP", PatternBytes(5000, 2)),
           MakeTestModule(0x4001, "CPUCODE.BIN", MicrocodeModule({3, 4, 5})),
           MakeTestModule(0x40A4, "ISA.ROM", MakeOptionRom(2, 0x1D0F, 0x0202), false, 0xD000)};
       s.boot_microcode = {MakeMicrocodeUpdate(1, 0x0631), MakeMicrocodeUpdate(2, 0x0632, 2)};
       s.area_end_word = 0xC000;  // the checksum block in the boot block
       s.block_word = 0xC000;
       s.flags = 2;
       s.checksums = true;
     }},
    {"banked_1m_with_boot_vga",
     [](TestImageSpec& s) {
       s.size = kSize1M;
       s.first_module = 0x80000;
       s.page_word = 0xF00E;
       s.modules = {MakeTestModule(0x4086, "NET.ROM", MakeOptionRom(16, 0x1D0F, 0x0303)),
                    MakeTestModule(0x402A, "GROUP1.BIN", PatternBytes(100, 5)),
                    MakeTestModule(0x7000, "MISC.BIN", PatternBytes(77, 6), false, 3)};
       s.vga_marker_paragraph = 0x1C000;
       s.boot_vga_rom = MakeOptionRom(4, 0x1D0F, 0x0404);
       s.boot_microcode = {MakeBridgeBlock(0x11223344, 0x55667788, 0x0102, 0x0630)};
     }},
    {"no_system_bios_256k",
     [](TestImageSpec& s) {
       s.size = kSize256K;
       s.system_bios = false;
       s.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 7)),
                    MakeTestModule(0x40A8, "ODD.BIN", PatternBytes(10, 8))};
     }},
    {"no_marker", [](TestImageSpec& s) { s.marker = false; }},
};

ToolOptions InDir(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  return options;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ListingBinary, GoldenOutputs) {
  const bool update = std::getenv("TOLVEX_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    c.shape(recipe);
    const auto image = BuildTestImage(recipe);
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", image);
    const ToolRun run = RunTolvex({"bios.bin", "/D"}, InDir(dir));
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image) << "the listing changes no byte";
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"});
    const auto golden = kGoldenDir / (std::string(c.name) + ".txt");
    if (update) {
      std::ofstream(golden, std::ios::binary) << run.out;
      continue;
    }
    EXPECT_EQ(run.out, ReadText(golden)) << "golden " << golden;
  }
}

TEST(ListingBinary, BundledSampleLists) {
  const auto sample = std::filesystem::path(TOLVEX_SOURCE_DIR) / "samples" / "sample.bin";
  ScratchDir dir;
  std::filesystem::copy_file(sample, dir / "sample.bin");
  const ToolRun run = RunTolvex({"sample.bin", "/D"}, InDir(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("  4. OEM0 CODE"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("SLOT2  24   0665"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "sample.bin"), ReadFileBytes(sample));
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"sample.bin"});
}

// A microcode module that the codec cannot decode stops the run with the
// codec's message; the capture's work files must not stay behind.
TEST(ListingBinary, FatalMicrocodeDecodeLeavesNoWorkFile) {
  auto bad = MakeModuleBytes(MakeTestModule(0x4001, "CPUCODE.BIN", PatternBytes(4096, 9)));
  bad[1] = static_cast<std::uint8_t>(bad[1] + 1);  // header sum no longer matches
  TestModule raw;
  raw.raw = bad;
  TestImageSpec recipe;
  // A good microcode module first: its decoded file is waiting for the table.
  recipe.modules = {MakeTestModule(0x4001, "CPU1.BIN", PatternBytes(2048, 3)), raw};
  const auto image = BuildTestImage(recipe);
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"bios.bin", "/D"}, InDir(dir));
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("Header sum error\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"});
}

// A microcode module whose data does not give its CRC is listed all the
// same: a notice, then the table of its data as it decodes (the damaged
// update no longer sums and is left out), and the run goes on.
TEST(ListingBinary, MicrocodeOfAFailingCrcIsListedAfterANotice) {
  TestModule damaged = MakeTestModule(0x4001, "CPUCODE.BIN", MicrocodeModule({3, 4}));
  damaged.raw = MakeModuleBytes(damaged);
  damaged.raw[damaged.raw.size() - 100] ^= 0x01;  // a byte of the second update
  TestImageSpec recipe;
  recipe.modules = {damaged};
  const auto image = BuildTestImage(recipe);
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"bios.bin", "/D"}, InDir(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  char notice[128];
  std::snprintf(notice, sizeof notice,
                "CRC error in the microcode module at %05Xh of the image: the extracted data is "
                "damaged\n",
                PlacesOf(recipe).module_offsets.back());
  EXPECT_NE(run.err.find(notice), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("  03   0673"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("0674"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
}

}  // namespace
}  // namespace tolvex::test
