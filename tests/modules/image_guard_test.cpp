// No path of a run writes the image's own file: an extract whose target is
// the image or its working copy is refused, and an image named like the
// output of a default program is refused before that program's load image
// is written. Only the final rename replaces the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ExtractTarget, TheImageIsNeverTheTarget) {
  struct Case {
    const char* name;
    std::string answer;  // the typed file name; "{dir}" is the scratch directory
    bool link;           // link.bin is a symbolic link to the image
  };
  const Case cases[] = {
      {"same_name", "bios.bin", false},
      {"dot_slash", "./bios.bin", false},
      {"absolute_path", "{dir}/bios.bin", false},
      {"symbolic_link_to_it", "link.bin", true},
      {"through_a_missing_directory", "nowhere/../bios.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestImageSpec recipe = ModuleTestSpec();
    recipe.modules = {RomModule(0x4086, "LAN.ROM", MakeOptionRom(4, 0x8086, 0x1229))};
    const Bytes image = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", image);
    if (c.link) std::filesystem::create_symlink("bios.bin", dir / "link.bin");
    std::string answer = c.answer;
    if (const auto at = answer.find("{dir}"); at != std::string::npos)
      answer.replace(at, 5, dir.path.string());
    const ToolRun run = RunIn(dir, {"bios.bin", "/pci", "extract", "/err"}, answer + "\n");
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_NE(run.out.find(" is the image bios.bin itself; nothing was extracted\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("ROM is extracted"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("!!! Combine PCI have some error."), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
  }
}

TEST(ExtractTarget, AfterAnEarlierChangeTheImageKeepsThatChange) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4086, "LAN.ROM", MakeOptionRom(4, 0x8086, 0x1229))};
  f.Build();
  f.Put("hook.bin", PatternBytes(300, 4));
  const ToolRun run = f.Run({"/oem1", "hook.bin", "/pci", "extract", "/err"}, "bios.bin\n");
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("bios.bin is the image bios.bin itself; nothing was extracted\n"),
            std::string::npos)
      << run.out;
  // The image is the changed copy, never the decoded ROM.
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].module_id, 0x4086);
  EXPECT_EQ(chain[1].module_id, 0x4013);
}

Bytes Program(bool mz) {
  Bytes exe = PatternBytes(64 + 400, 5);
  if (mz) {
    exe[0] = 'M';
    exe[1] = 'Z';
    StoreLe16(exe, 8, 4);  // 64-byte header
  }
  return exe;
}

TEST(WorkFileGuard, ImageNamedLikeADefaultProgramsOutputIsRefusedAndUntouched) {
  struct Case {
    const char* image;
    const char* option;
    const char* program;
    bool mz;
  };
  const Case cases[] = {
      {"CPUCODE.BIN", "/cpucode", "CPUCODE.EXE", false},
      {"CPUCODE.BIN", "/cpucode", "CPUCODE.EXE", true},
      {"HPM.BIN", "/hpc", "HPM.EXE", true},
      {"ACPITBL.BIN", "/acpitbl", "ACPITBL.EXE", true},
      {"ORVANEPA.BIN", "/epa", "ORVANEPA.EXE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + (c.mz ? " mz" : " plain"));
    ScratchDir dir;
    const Bytes image = BuildTestImage(ModuleTestSpec());
    WriteFileBytes(dir / c.image, image);
    WriteFileBytes(dir / c.program, Program(c.mz));
    const ToolRun run = RunIn(dir, {c.image, c.option});
    EXPECT_NE(run.out.find(std::string(c.image) + " is the work file " + c.image),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFileBytes(dir / c.image), image);
  }
}

TEST(WorkFileGuard, RomFileNamedLikeADefaultProgramsOutputIsRefused) {
  ToolFixture f;
  f.Build();
  f.Put("HPM.BIN", PatternBytes(300, 1));
  const ToolRun run = f.Run({"/oem0", "HPM.BIN", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("HPM.BIN is the work file HPM.BIN"), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

// The listing decodes the microcode module through work files; an image
// that is one of them is refused, never truncated.
// The listing decodes the microcode module in memory: an image that has the
// name of a file other runs leave (or of the work files older versions made)
// is listed like any other, and nothing in the directory changes.
TEST(WorkFileGuard, ListingOfAnImageNamedLikeAWorkFile) {
  for (const char* work : {"FILE_BUF.BIN", "original.tmp", "CPU_FILE.STV", "bios.rom"}) {
    SCOPED_TRACE(work);
    ScratchDir dir;
    TestImageSpec recipe = ModuleTestSpec();
    recipe.modules = {RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(3, 0x0652))};
    const Bytes image = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", image);
    std::filesystem::create_hard_link(dir / "bios.bin", dir / work);
    const ToolRun run = RunIn(dir, {"bios.bin", "/D"});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("CPU micro code"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0652"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
    std::vector<std::string> names = {"bios.bin", work};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDirectory(dir.path), names);
  }
}

}  // namespace
}  // namespace tolvex::test
