// The work files never replace the user's files: an image or input file that
// is one of them is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The image itself bears the name of a file an add leaves behind, so going on would overwrite the
// user's only copy. The message therefore shows the same name twice, once as the given file and
// once as the work file.
TEST(WorkFileGuard, ImageNamedLikeTheArchiveIsRefusedAndUntouched) {
  ScratchDir dir;
  const Bytes image = BuildTestImage(ModuleTestSpec());
  WriteFileBytes(dir / "bios.rom", image);
  WriteFileBytes(dir / "card.rom", MakeOptionRom(4, 0x1D0F, 0x0A0A));
  const ToolRun run = RunIn(dir, {"bios.rom", "/oem0", "card.rom", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("bios.rom is the work file bios.rom"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "bios.rom"), image);
}

// A hard link gives one file two names, so in the last two cases comparing the name bios.bin with
// the work file names would find no clash.
TEST(WorkFileGuard, InputFilesAndLinksAreComparedByIdentity) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* link_to_image;  // a work file name linked to the image, or null
    const char* message;
  };
  const Case cases[] = {
      {"rom_file_is_the_decoder_output",
       {"bios.bin", "/vga", "original.tmp", "/err"},
       nullptr,
       "original.tmp is the work file original.tmp"},
      {"image_hard_linked_as_a_work_file",
       {"bios.bin", "/oem0", "card.rom", "/err"},
       "CPUCODE.BIN",
       "bios.bin is the work file CPUCODE.BIN"},
      {"add_to_an_image_linked_as_the_archive",
       {"bios.bin", "/oem0", "card.rom", "/err"},
       "bios.rom",
       "bios.bin is the work file bios.rom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestImageSpec recipe = ModuleTestSpec();
    // An add with /oem0 makes a module with id 0x4012, so the image already holds one of the kind
    // two cases add.
    recipe.modules = {RomModule(0x4012, "HOOK.BIN", PatternBytes(400, 1))};
    const Bytes image = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", image);
    const Bytes rom = MakeOptionRom(4, 0x1D0F, 0x0A0A);
    WriteFileBytes(dir / "card.rom", rom);
    // Written in each case, though only the first passes it as input; in the others it is a
    // bystander that must survive.
    WriteFileBytes(dir / "original.tmp", rom);
    if (c.link_to_image != nullptr)
      std::filesystem::create_hard_link(dir / "bios.bin", dir / c.link_to_image);
    const ToolRun run = RunIn(dir, c.args, "\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // Both names of a linked image share the same bytes, so an in-place write through the work
    // file name would show here.
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
    EXPECT_EQ(ReadFileBytes(dir / "original.tmp"), rom);
  }
}

}  // namespace
}  // namespace tolvex::test
