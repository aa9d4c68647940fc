// Where a run may put a file the user asked for (an extract, the System
// BIOS, a preview, the microcode updates): a name that exists must be a
// regular file or a link to one, and never the image. A FIFO, directory or
// device there, or a link to one, is the user's: refused, left as it was,
// and nothing half-written beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace fs = std::filesystem;
namespace {

using Words = std::vector<std::string>;

enum class Place {
  kFifo,
  kDirectory,
  kDevice,  // a node of the test's own, made only by root; a FIFO otherwise
  kLinkToFifo,
  kLinkToDirectory,
  kLinkToDevice,
  kTheImage,
  kLinkToTheImage,
};

struct Writer {
  const char* name;
  std::string out;  // the name the file would take, from the run's directory
  // The command line for an image named image.
  Words (*args)(const std::string& out, const std::string& image);
};

const Writer kWriters[] = {
    {"extract", "oem.out",
     [](const std::string& out, const std::string& image) {
       return Words{"--output", out, image, "/oem0", "extract", "/err"};
     }},
    {"system_bios_extract", "system.out",
     [](const std::string& out, const std::string& image) {
       return Words{"--system-bios-extract", out, image};
     }},
    {"preview", "preview.png",
     [](const std::string& out, const std::string& image) {
       return Words{"--preview", out, image, "/logo", "pic.bmp", "/err"};
     }},
    {"microcode_extract", "ucode/cpu0633_plat01_ver101.bin",
     [](const std::string&, const std::string& image) {
       return Words{"--microcode-extract", "ucode", image};
     }},
};

struct PlaceCase {
  const char* name;
  Place place;
  std::string why;  // after "OUT is "; IMAGE stands for the image's name
};

bool MakeDevice(const fs::path& path) {
  // Never a real /dev node: one of the test's own, the null device's numbers.
  return getuid() == 0 && mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// What stands at path, as lstat and readlink see it.
std::string Standing(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "nothing";
  std::string what = std::to_string(info.st_mode & S_IFMT);
  if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(path).string();
  return what;
}

TEST(OutputPlaces, AnOutputThatIsNoRegularFileOrIsTheImageIsRefused) {
  const bool root = getuid() == 0;
  const PlaceCase places[] = {
      {"fifo", Place::kFifo, "a FIFO, not a file tolvex may replace"},
      {"directory", Place::kDirectory, "a directory, not a file tolvex may replace"},
      {"device", Place::kDevice,
       root ? "a device, not a file tolvex may replace" : "a FIFO, not a file tolvex may replace"},
      {"link_to_fifo", Place::kLinkToFifo, "a link to a FIFO, not a file tolvex may replace"},
      {"link_to_directory", Place::kLinkToDirectory,
       "a link to a directory, not a file tolvex may replace"},
      {"link_to_device", Place::kLinkToDevice,
       root ? "a link to a device, not a file tolvex may replace"
            : "a link to a FIFO, not a file tolvex may replace"},
      {"the_image", Place::kTheImage, "the image IMAGE itself"},
      {"link_to_the_image", Place::kLinkToTheImage, "the image IMAGE itself"},
  };
  for (const Writer& writer : kWriters) {
    for (const PlaceCase& c : places) {
      SCOPED_TRACE(std::string(writer.name) + " " + c.name);
      ToolFixture f;
      f.recipe.modules = {RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0633)),
                          RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
      f.Build();
      BmpSpec picture{.width = 24, .height = 6, .bits = 4, .colours = DistinctColours(16)};
      picture.pixels.assign(24 * 6, 3);
      f.Put("pic.bmp", MakeBmp(picture));
      fs::create_directory(f.dir / "ucode");
      const fs::path out = f.dir / writer.out;
      const fs::path special = f.dir / "special";
      std::string image = kImageName;
      switch (c.place) {
        case Place::kFifo:
          ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
          break;
        case Place::kDirectory:
          fs::create_directory(out);
          break;
        case Place::kDevice:
          if (!MakeDevice(out)) {
            ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
          }
          break;
        case Place::kLinkToFifo:
          ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
          fs::create_symlink(special, out);
          break;
        case Place::kLinkToDirectory:
          fs::create_directory(special);
          fs::create_symlink(special, out);
          break;
        case Place::kLinkToDevice:
          if (!MakeDevice(special)) {
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
          }
          fs::create_symlink(special, out);
          break;
        case Place::kTheImage:
          fs::rename(f.dir / kImageName, out);
          image = writer.out;
          break;
        case Place::kLinkToTheImage:
          fs::create_symlink(f.dir / kImageName, out);
          break;
      }
      const std::string standing = Standing(out);
      const ToolRun run = RunTolvex(writer.args(writer.out, image), PlainRunIn(f.dir));
      EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
      std::string why = writer.out + " is " + c.why;
      if (const auto at = why.find("IMAGE"); at != std::string::npos) why.replace(at, 5, image);
      EXPECT_NE((run.out + run.err).find(why), std::string::npos) << run.out << run.err;
      EXPECT_EQ(Standing(out), standing);
      EXPECT_EQ(ReadFileBytes(f.dir / image), f.before);
      for (const fs::path& dir : {f.dir.path, f.dir / "ucode"})
        for (const std::string& name : ListDirectory(dir))
          EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << "left behind: " << name;
    }
  }
}

}  // namespace
}  // namespace tolvex::test
