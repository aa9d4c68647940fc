// The work files live in the current directory, where anyone who can write
// there may plant a name first. A symbolic link of a work file's name is
// replaced, never written through (its target stays as it was); a directory
// or FIFO of that name is the user's: the option is refused, nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two tests occupy all of these names before the tool runs, so none may equal a file the fixture
// has already written: create_symlink and mkfifo fail on a name that exists. The length of a name
// matters too, as the last test picks the kind of obstacle by it.
const std::vector<std::string> kWorkNames = {
    "bios.rom",     "original.tmp", "FILE_BUF.BIN", "FILE_BUF.STV", "FILE_TEM.STV", "CPU_FILE.STV",
    "OrvanBmp.bmp", "OrvanMIB.doc", "CPUCODE.BIN",  "ORVANEPA.BIN", "ACPITBL.BIN",  "HPM.BIN"};

const Bytes kVictim = {'m', 'i', 'n', 'e', '\n'};

// Pixel values run from 1 to 7, inside the 16 colours. As 24 is no multiple of 7, the pattern
// shifts from row to row: row 0 starts with 1, row 1 with 24 % 7 + 1 = 4.
BmpSpec Picture() {
  BmpSpec recipe{.width = 24, .height = 6, .bits = 4, .colours = DistinctColours(16)};
  for (std::uint32_t i = 0; i < 24 * 6; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % 7 + 1));
  return recipe;
}

TEST(WorkFileLinks, PlantedLinksAreReplacedAndTheirTargetsKept) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Chooses the final check: the rules for a changed image, or equality byte for byte with the
    // image before the run.
    bool changes_image;
  };
  const Case cases[] = {
      {"listing_with_microcode", {"/D"}, false},
      {"extract", {"/oem0", "extract"}, false},
      {"add_beside_a_rom_of_the_same_kind", {"/vga", "video.rom"}, true},
      {"add_a_bmp_logo", {"/logo", "pic.bmp"}, true},
      {"add_a_text_document", {"/mib", "notes.txt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh image and fresh links, since a run may replace both.
    ToolFixture f;
    // Build writes the image from the recipe, so the modules must be set first. The old ROM is
    // what makes the /vga case an addition beside an existing module.
    f.recipe.modules = {RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 1)),
                        RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                        RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0633))};
    f.Build();
    f.Put("video.rom", MakeOptionRom(4, 0x1D0F, 2));
    f.Put("pic.bmp", MakeBmp(Picture()));
    f.Put("notes.txt", {'h', 'i', '\r', '\n'});
    // The targets lie in a directory of their own, so a write through a link shows up there as
    // changed bytes.
    ScratchDir victims;
    for (const std::string& name : kWorkNames) {
      WriteFileBytes(victims / name, kVictim);
      std::filesystem::create_symlink(victims / name, f.dir / name);
    }
    const ToolRun run = f.Run(c.args, "out.bin\n");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const std::string& name : kWorkNames) {
      EXPECT_EQ(ReadFileBytes(victims / name), kVictim) << name << " written through its link";
      // symlink_status looks at the name itself, where status would follow the link. A name may
      // end up gone, as a plain file or as the untouched link, since a case need not use it; a
      // link still there must point where it did.
      const auto status = std::filesystem::symlink_status(f.dir / name);
      if (std::filesystem::is_symlink(status)) {
        EXPECT_EQ(std::filesystem::read_symlink(f.dir / name), victims / name);
      }
    }
    if (c.changes_image) {
      CheckChangedImage(f.recipe, f.before, f.Image());
    } else {
      EXPECT_EQ(f.Image(), f.before);
    }
  }
}

TEST(WorkFileLinks, ANameHeldByADirectoryOrFifoRefusesTheOption) {
  struct Case {
    const char* name;
    std::string work_name;
    bool fifo;
    std::vector<std::string> args;
    // The start of the refusal; the check appends the rest of the sentence, so both the name and
    // the kind of obstacle must be right.
    const char* message;
    int status;  // /D cannot take /err
  };
  const Case cases[] = {
      {"archive_directory",
       "bios.rom",
       false,
       {"/oem1", "oem.bin", "/err"},
       "bios.rom is a directory",
       1},
      {"decoded_fifo",
       "original.tmp",
       true,
       {"/vga", "video.rom", "/err"},
       "original.tmp is a FIFO",
       1},
      {"archive_fifo_beside_a_logo",
       "bios.rom",
       true,
       {"/logo", "pic.bmp", "/err"},
       "bios.rom is a FIFO",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                        RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 1))};
    f.Build();
    f.Put("oem.bin", PatternBytes(500, 9));
    f.Put("pic.bmp", MakeBmp(Picture()));
    f.Put("video.rom", MakeOptionRom(4, 0x1D0F, 2));
    // Opening a FIFO normally blocks until its other end is opened, so a tool that opened the name
    // before looking at its type would hang here instead of refusing.
    if (c.fifo) {
      ASSERT_EQ(mkfifo((f.dir / c.work_name).c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(f.dir / c.work_name);
    }
    const ToolRun run = f.Run(c.args, "out.bin\n");
    EXPECT_EQ(run.exit_status, c.status) << run.out;
    EXPECT_NE(run.out.find(std::string(c.message) +
                           ", not a file tolvex may replace; nothing was done\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(f.Image(), f.before);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.bin"));
    // The obstacle must still be there and of the same kind, not removed or swapped for a file.
    const auto kept = std::filesystem::symlink_status(f.dir / c.work_name);
    EXPECT_EQ(c.fifo ? std::filesystem::is_fifo(kept) : std::filesystem::is_directory(kept), true);
  }
}

}  // namespace
}  // namespace tolvex::test

namespace tolvex::test {
namespace {

// Extracts and listings make no file in the current directory but the one
// asked for: directories and FIFOs of any name there are no concern of theirs.
TEST(WorkFileLinks, ExtractsAndListingsLeaveEveryOtherNameAlone) {
  const std::vector<std::vector<std::string>> runs = {
      {"/D"}, {"/oem0", "extract", "/err"}, {"/cpucode", "extract", "/err"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + " " + args.back());
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                        RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0633))};
    f.Build();
    for (const std::string& name : kWorkNames) {
      // One run meets both obstacles: names of even length, such as bios.rom with 8 characters,
      // become FIFOs, and odd ones, such as CPUCODE.BIN with 11, become directories.
      if (name.size() % 2 == 0) {
        ASSERT_EQ(mkfifo((f.dir / name).c_str(), 0644), 0);
      } else {
        std::filesystem::create_directory(f.dir / name);
      }
    }
    const ToolRun run = f.Run(args, "out.bin\n");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(run.out.find("nothing was done"), std::string::npos) << run.out;
    EXPECT_EQ(f.Image(), f.before);
    // Only the extracts have more than one argument; the listing asks for no file.
    if (args.size() > 1) {
      EXPECT_TRUE(std::filesystem::is_regular_file(f.dir / "out.bin"));
    }
  }
}

}  // namespace
}  // namespace tolvex::test
