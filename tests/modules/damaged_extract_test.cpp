// An extract whose decoded data does not match the module's CRC is a failed
// extract: the message names the module, /err counts it, and the data is
// kept only as NAME.damaged, never under the name asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A byte of the module's stored data flipped: it decodes, to other bytes.
Bytes FlippedData(const TestModule& module, std::size_t at) {
  Bytes raw = MakeModuleBytes(module);
  raw[std::size_t{raw[0]} + 2 + at] ^= 0x20;
  return raw;
}

// The CRC field of the header changed and its sum made to hold again: the
// packed data decodes to what it always did.
Bytes WrongCrc(const TestModule& module) {
  Bytes raw = MakeModuleBytes(module);
  const std::size_t h = raw[0];
  raw[h - 3] ^= 0x5A;
  unsigned sum = 0;
  for (std::size_t i = 2; i < h + 2; ++i) sum += raw[i];
  raw[1] = static_cast<std::uint8_t>(sum);
  return raw;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DamagedExtract, IsAFailureAndKeepsTheDataOnlyUnderADamagedName) {
  const Bytes rom = MakeOptionRom(4, 0x1D0F, 0x0202);
  const Bytes code = PatternBytes(3000, 5);
  const Bytes picture = PatternBytes(5000, 6);
  Bytes flipped_rom = rom;
  flipped_rom[100] ^= 0x20;
  Bytes flipped_code = code;
  flipped_code[7] ^= 0x20;

  struct Case {
    const char* name;
    std::vector<TestModule> modules;
    std::vector<std::string> args;  // the image name goes after the "--" options
    std::string answers;
    const char* label;
    const char* stored;
    const char* asked;  // the name asked for (or offered)
    Bytes kept;         // what NAME.damaged holds
  };
  const std::vector<Case> cases = {
      {"microcode, the name typed",
       {RomModule(0x4012, "OEM.BIN", PatternBytes(100, 1)),
        TestModule{.raw = FlippedData(RomModule(0x4001, "CPUCODE.BIN", code), 7)}},
       {"/cpucode", "extract", "/err"},
       "cpu.bin\n",
       "CPUCODE",
       "CPUCODE.BIN",
       "cpu.bin",
       flipped_code},
      {"microcode, --output",
       {TestModule{.raw = FlippedData(RomModule(0x4001, "CPUCODE.BIN", code), 7)}},
       {"--output", "cpu.bin", "/cpucode", "extract", "/err"},
       "",
       "CPUCODE",
       "CPUCODE.BIN",
       "cpu.bin",
       flipped_code},
      {"second VGA slot, --slot and --output",
       {RomModule(0x4080, "ONE.ROM", MakeOptionRom(4, 0x1D0F, 0x0101)),
        TestModule{.raw = FlippedData(RomModule(0x4081, "TWO.ROM", rom), 100)}},
       {"--slot", "2", "--output", "video.rom", "/vga", "extract", "/err"},
       "",
       "VGA-2",
       "TWO.ROM",
       "video.rom",
       flipped_rom},
      {"ISA ROM with its address, the stored name taken",
       {TestModule{.raw = FlippedData(RomModule(0x40A0, "CARD.ROM", rom, 0xD000), 100)}},
       {"/isa", "extract", "/err"},
       "\n",
       "ISA-A",
       "CARD.ROM",
       "CARD.ROM",
       flipped_rom},
      {"compressed logo whose header carries another CRC",
       {TestModule{.raw = WrongCrc(MakeTestModule(0x4000, "LOGO.BMP", picture, true))}},
       {"/logo", "extract", "/err"},
       "logo.bin\n",
       "Logo",
       "LOGO.BMP",
       "logo.bin",
       picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = c.modules;
    f.Build();
    // A file of the name asked for is no extract's to replace with damaged data.
    const Bytes earlier = {'o', 'l', 'd'};
    f.Put(c.asked, earlier);
    std::vector<std::string> args = c.args;
    auto at = args.begin();
    while (at != args.end() && at->rfind("--", 0) == 0) at += 2;
    args.insert(at, kImageName);
    const ToolRun run = RunIn(f.dir, args, c.answers);

    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    const std::string kept = std::string(c.asked) + ".damaged";
    EXPECT_TRUE(Has(run.out, "[" + std::string(c.label) + "] ROM \"" + c.stored +
                                 "\" is damaged (CRC error: the header says "))
        << run.out;
    EXPECT_TRUE(Has(run.out, "; its data is kept as " + kept + "\n")) << run.out;
    EXPECT_FALSE(Has(run.out, "is extracted to")) << run.out;
    EXPECT_FALSE(Has(run.err, "FILE_BUF.BIN")) << run.err;
    EXPECT_EQ(ReadFileBytes(f.dir / kept), c.kept);
    EXPECT_EQ(ReadFileBytes(f.dir / c.asked), earlier);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "FILE_BUF.BIN"));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "original.tmp"));
    EXPECT_EQ(f.Image(), f.before);
  }
}

// A sound module after a damaged one in the same run is extracted as ever.
TEST(DamagedExtract, TheRunGoesOnToTheNextOption) {
  ToolFixture f;
  f.recipe.modules = {
      RomModule(0x4012, "OEM.BIN", PatternBytes(100, 1)),
      TestModule{.raw = FlippedData(RomModule(0x4001, "CPUCODE.BIN", PatternBytes(900, 2)), 3)}};
  f.Build();
  const ToolRun run =
      f.Run({"/cpucode", "extract", "/oem0", "extract", "/err"}, "cpu.bin\noem.bin\n");
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "[OEM0] ROM is extracted to oem.bin")) << run.out;
  EXPECT_EQ(ReadFileBytes(f.dir / "oem.bin"), PatternBytes(100, 1));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "cpu.bin"));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "cpu.bin.damaged"));
}

}  // namespace
}  // namespace tolvex::test
