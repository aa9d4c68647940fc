// Whole runs of the real binary: what it prints, its exit status, and that
// the runs that fail before anything is written leave the directory as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// CheckRun puts this in front of the expected text of each row, so a row's own text starts at the
// first byte after the banner.
const std::string kBanner = "TOLVEX V2.15  (C) tolvex developers\n";

// The usage text for a program as the usage lines name it: long lines stay
// whole; item 11, exactly 80 columns, gets the line end the wrap gave it.
std::string Usage(const std::string& program) {
  // The program name goes into five of these lines, two syntax lines and three examples. The
  // result is compared byte for byte, so the blanks inside the strings count as much as the words.
  const std::vector<std::string> lines = {
      "Syntax:",
      "     " + program + " InputFile [/other] [8000:0] [RomFile|Release|Extract]",
      "     " + program + " InputFile [/D|logo|vga....] [RomFile|Release|Extract]",
      "          InputFile   : System BIOS to be added with Option ROMs",
      "          /D          : For display all combined ROMs informations in BIOS",
      "          /epa|epa1-7 : Add EPA LOGO BitMap to System BIOS",
      "          /logo|logo1-7: Add OEM LOGO BitMap to System BIOS",
      "          /oem0-7     : Add special OEM ROM to System BIOS",
      "          /err        : Return error code after executed",
      "          /btvga      : Add VGA ROM to Boot Rom Block Area.",
      "          /isa        : Add ISA BIOS ROM to System BIOS.(/isa Filename [xxxx:0])",
      "          /vga, /logo, /pci, /orvflash, /cpucode, /epa, /acpitbl, /vsa, /hpm",
      "          /hpc, /fnt0 - 5, /ros, /nnoprom, /mib, /group",
      "",
      "          RomFile   : File name of option ROM to add-in",
      "          Release   : Release option ROM in current system BIOS",
      "          Extract   : Extract option ROM to File in current system BIOS",
      "                      <<< Examples >>>",
      "            " + program + " 2a4ib000.bin /D",
      "            " + program + " 2a4ib000.bin /VGA filename",
      "            " + program + " 2a4ib000.bin /VGA filename /ERR",
  };
  // Each entry gets its own line end, so the empty entry becomes a blank line and the text closes
  // with a line end.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The leading line end closes a message that has none of its own: "Input parameter 8000 error."
// and the report then stand on two lines. After a message that already ended its line, it shows as
// a blank line. Names appear in the order given here, which is the tool's printing order and can
// differ from the order on the command line. An empty name leaves two blanks in a row after
// "Combine".
std::string Report(const std::vector<std::string>& kind_names) {
  std::string text = "\n";
  for (const std::string& name : kind_names) text += "!!! Combine " + name + " have some error.\n";
  return text;
}

// Chooses what lies in the directory before the run. With kNone there is no image at all, and
// CheckRun then skips the comparison of its bytes.
enum class Image {
  kNone,
  kSmall,     // 128 KB with a System BIOS module and a marker record
  kBanked,    // 512 KB whose page word names bank 15
  kNoMarker,  // 128 KB with no boot-block marker: never written to
};

// Rows are filled by position, and the members from image on have defaults. A row may therefore
// stop early, but one that sets argv0 must also spell out image, image_name and env before it.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // after the banner
  int status;
  Image image = Image::kSmall;
  std::string image_name = "bios.bin";
  std::map<std::string, std::string> env = {};
  std::string argv0 = "tolvex";
};

// kSmall needs no branch, as it is the recipe with its defaults. CheckRun does not call this for
// kNone, which would get that same default image.
std::vector<std::uint8_t> MakeImage(Image image) {
  TestImageSpec recipe;
  if (image == Image::kBanked) {
    recipe.size = kSize512K;
    recipe.page_word = 0xF00F;
  }
  if (image == Image::kNoMarker) recipe.marker = false;
  return BuildTestImage(recipe);
}

// Sets up the directory, runs, and checks output, status and that nothing
// in the directory changed.
void CheckRun(const RunCase& c) {
  // Made anew for each row, so files from one run cannot reach the next.
  ScratchDir dir;
  // Present in all rows, even those without an image. A row that names x.rom therefore tests
  // something other than a missing file, such as a bad address or a refused image.
  WriteFileBytes(dir / "x.rom", MakeOptionRom(1, 0x1234, 0x5678));
  std::vector<std::uint8_t> image;
  if (c.image != Image::kNone) {
    image = MakeImage(c.image);
    WriteFileBytes(dir / c.image_name, image);
  }
  // Must be taken after the input files are written and before the tool runs; otherwise the inputs
  // themselves would count as changes.
  const std::vector<std::string> files_before = ListDirectory(dir.path);
  ToolOptions options;
  options.cwd = dir.path;
  options.env = c.env;
  // Keeps a value from the tester's own shell out of the run: a _last set there would change how
  // the command line is read.
  options.unset_env = {"_last", "NO_COLOR"};
  options.argv0 = c.argv0;
  // A variable that the row sets must not be on the unset list as well. Names are compared
  // exactly: a row that sets "_LAST" leaves "_last" on the list, so the tool sees the upper-case
  // spelling alone.
  for (const auto& [name, value] : c.env) std::erase(options.unset_env, name);
  const ToolRun run = RunTolvex(c.args, options);
  EXPECT_EQ(run.out, kBanner + c.out) << c.name;
  EXPECT_EQ(run.exit_status, c.status) << c.name;
  EXPECT_EQ(ListDirectory(dir.path), files_before) << c.name;
  if (c.image != Image::kNone) {
    // The directory check compares lists of names, so an image rewritten in place would pass it.
    // Comparing the bytes closes that gap.
    EXPECT_EQ(ReadFileBytes(dir / c.image_name), image) << c.name;
  }
}

// Usage is no failure: all rows expect status 0, even those with /err. The path rows pin the
// shortening of the program name: 19 characters stay whole, while 20 or more become the first
// character, ":\...\" and the part after the last separator. "/usr/local/bin/tolvex" has 21
// characters and gives "/:\...\tolvex"; without a separator the whole name follows the dots.
TEST(TolvexRun, UsageText) {
  // With this set, the command line starts at the option and the image is ABC.bin, so the row that
  // uses it names its image file to match.
  const std::map<std::string, std::string> last = {{"_last", "ABC"}};
  const RunCase cases[] = {
      {"no arguments", {}, Usage("tolvex"), 0},
      {"only an image name", {"bios.bin"}, Usage("tolvex"), 0},
      {"a kind that needs a file", {"bios.bin", "/vga"}, Usage("tolvex"), 0},
      {"vsa is not standalone", {"bios.bin", "/vsa"}, Usage("tolvex"), 0},
      {"btvga stands alone only in the environment form",
       {"bios.bin", "/btvga"},
       Usage("tolvex"),
       0},
      {"/D must be last", {"bios.bin", "/D", "/err"}, Usage("tolvex"), 0},
      {"/D must be last in the environment form",
       {"/D", "x"},
       Usage("tolvex"),
       0,
       Image::kSmall,
       "ABC.bin",
       last},
      {"a lone word that may not stand alone", {"/vga"}, Usage("tolvex"), 0},
      {"a typo as the first option word",
       {"bios.bin", "/pcii", "x.rom", "/err"},
       Usage("tolvex"),
       0},
      {"program path of 19 characters",
       {},
       Usage("C:\\BIN\\TOOLS\\TV.EXE"),
       0,
       Image::kSmall,
       "bios.bin",
       {},
       "C:\\BIN\\TOOLS\\TV.EXE"},
      {"program path of 20 characters or more",
       {},
       Usage("D:\\...\\TOLVEX.EXE"),
       0,
       Image::kSmall,
       "bios.bin",
       {},
       "D:\\TOOLS\\BIOS\\TOLVEX.EXE"},
      {"long path with forward slashes",
       {"bios.bin"},
       Usage("/:\\...\\tolvex"),
       0,
       Image::kSmall,
       "bios.bin",
       {},
       "/usr/local/bin/tolvex"},
      {"long path without separator",
       {},
       Usage("A:\\...\\ABCDEFGHIJKLMNOPQRSTU"),
       0,
       Image::kSmall,
       "bios.bin",
       {},
       "ABCDEFGHIJKLMNOPQRSTU"},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

// Covers both ways to name the image: as the first argument, or through _last with ".bin" added.
// Failing to get an image gives status 0, or 1 with /err, and no report follows. In the
// environment row with /logo, /err is taken as the file name and still turns the status into 1.
TEST(TolvexRun, ImageNameAndOpen) {
  const std::map<std::string, std::string> last = {{"_last", "ABC"}};
  // An unset and an empty _last must give this same text, which ends without a line end.
  const std::string no_name = "Not settype so unknow BIOS file name...";
  const RunCase cases[] = {
      {"_last names the image",
       {"/vga", "none.rom"},
       "Can't open none.rom file\n\n",
       0,
       Image::kSmall,
       "ABC.bin",
       last},
      {"_last names an image that is missing",
       {"/D"},
       "ABC.bin file not found",
       0,
       Image::kNone,
       "",
       last},
      {"_last matched without regard to case",
       {"/D"},
       "abc.bin file not found",
       0,
       Image::kNone,
       "",
       {{"_LAST", "abc"}}},
      {"_last unset", {"/D"}, no_name, 0, Image::kNone},
      {"_last empty", {"/vga", "a.rom"}, no_name, 0, Image::kNone, "", {{"_last", ""}}},
      {"_last unset with /err", {"/vga", "a.rom", "/err"}, no_name, 1, Image::kNone},
      {"environment form /logo /err",
       {"/logo", "/err"},
       "Can't open /err file\n\n" + Report({"Logo"}),
       1,
       Image::kSmall,
       "ABC.bin",
       last},
      {"image missing", {"bios.bin", "/vga", "a.rom"}, "bios.bin file not found", 0, Image::kNone},
      {"image missing with /err",
       {"bios.bin", "/vga", "a.rom", "/err"},
       "bios.bin file not found",
       1,
       Image::kNone},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

TEST(TolvexRun, OptionsThatFailBeforeWriting) {
  const RunCase cases[] = {
      {"/logo /err takes /err as its file",
       {"bios.bin", "/logo", "/err"},
       "Can't open /err file\n\n" + Report({"Logo"}),
       1},
      {"missing RomFile", {"bios.bin", "/vga", "none.rom"}, "Can't open none.rom file\n\n", 0},
      {"missing RomFile with /err",
       {"bios.bin", "/vga", "none.rom", "/err", "/pci", "x.rom"},
       "Can't open none.rom file\n\n" + Report({"VGA"}),
       1},
      {"/ncr counts as PCI",
       {"bios.bin", "/ncr", "none.rom", "/err"},
       "Can't open none.rom file\n\n" + Report({"PCI"}),
       1},
      {"kind above 32",
       {"bios.bin", "/EPA2", "none.rom", "/err"},
       "Can't open none.rom file\n\n" + Report({"EPA2"}),
       1},
      {"/group 5 takes 5 as its file",
       {"bios.bin", "/group", "5", "/err"},
       "Can't open 5 file\n\n" + Report({"GROUP"}),
       1},
      {"group number without a row",
       {"bios.bin", "/group29", "x.rom", "/err"},
       "Input parameter /group29 error." + Report({"GROUP"}),
       1},
      {"group number with a sign",
       {"bios.bin", "/group-1", "x.rom"},
       "Input parameter /group-1 error.",
       0},
      {"/other with a bad digit",
       {"bios.bin", "/other", "80G0:0", "x.rom"},
       "Input parameter 80G0:0 error.",
       0},
      {"/other with a bad digit and /err",
       {"bios.bin", "/other", "80G0:0", "x.rom", "/err"},
       "Input parameter 80G0:0 error." + Report({"Other"}),
       1},
      {"/other without a colon",
       {"bios.bin", "/other", "8000", "x.rom", "/err"},
       "Input parameter 8000 error." + Report({"Other"}),
       1},
      {"/other with two colons",
       {"bios.bin", "/other", "8000:0:0", "x.rom"},
       "Input parameter 8000:0:0 error.",
       0},
      {"/other with five digits",
       {"bios.bin", "/other", "12345:0", "x.rom"},
       "Input parameter 12345:0 error.",
       0},
      {"/isa with a bad address",
       {"bios.bin", "/isa", "x.rom", "D00G:0", "/err"},
       "Input parameter D00G:0 error." + Report({"ISA"}),
       1},
      {"/isa with two colons",
       {"bios.bin", "/isa", "x.rom", "D000:0:0"},
       "Input parameter D000:0:0 error.",
       0},
      {"/isa with a stray file after it",
       {"bios.bin", "/isa", "x.rom", "b.rom"},
       "Input parameter b.rom error.",
       0},
      {"/isa RomFile opened before its address is read",
       {"bios.bin", "/isa", "none", "D00G"},
       "Can't open none file\n\n",
       0},
      {"/btvga on an image without banks says why and counts",
       {"bios.bin", "/btvga", "x.rom", "/err"},
       "/btvga: the image has no boot-block VGA slot (only a banked image of 512 KB or more has "
       "one); nothing was added\n" +
           Report({"BTVGA"}),
       1},
      {"/btvga reported under its option word, having no kind name",
       {"bios.bin", "/btvga", "none.rom", "/err"},
       "Can't open none.rom file\n\n" + Report({"BTVGA"}),
       1,
       Image::kBanked},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

TEST(TolvexRun, ImageThatMayNotBeWritten) {
  // Printed once for each option that would change the image. The row with a release and two adds
  // therefore expects it three times, and its report lists VGA, Logo, PCI although the command
  // line has /pci before /logo.
  const std::string refusal = "Can't change bios.bin file: no boot-block marker \"*BBSS*\" found\n";
  const RunCase cases[] = {
      {"an add is refused",
       {"bios.bin", "/vga", "x.rom", "/err"},
       refusal + Report({"VGA"}),
       1,
       Image::kNoMarker},
      {"refused before its file is opened",
       {"bios.bin", "/vga", "none.rom"},
       refusal,
       0,
       Image::kNoMarker},
      {"the loop goes on after a refusal",
       {"bios.bin", "/vga", "release", "/pci", "x.rom", "/logo", "/err"},
       refusal + refusal + refusal + Report({"VGA", "Logo", "PCI"}),
       1,
       Image::kNoMarker},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

// These reach the release-and-extract operation; its not-found message is
// the only output it gives for an image without such modules.
TEST(TolvexRun, LoopEndsAndAdvances) {
  const std::string no_vga = "Can't found [VGA] ROM...\n";
  const RunCase cases[] = {
      {"a typo ends the loop; with /err that is a failure",
       {"bios.bin", "/vga", "extract", "/pcii", "/vga", "extract", "/err"},
       no_vga + "Unknown option /pcii\n" + Report({"VGA"}),
       1},
      {"a typo without /err",
       {"bios.bin", "/vga", "extract", "/pcii", "/vga", "extract"},
       no_vga,
       0},
      {"a stray file name",
       {"bios.bin", "/vga", "extract", "b.rom", "/err"},
       no_vga + "Unknown option b.rom\n" + Report({"VGA"}),
       1},
      // Nothing found fails both extracts; "/err" where the loop ends adds
      // no "Unknown option".
      {"/err ending the loop is no failure of its own",
       {"bios.bin", "/vga", "extract", "/vga", "EXTRACT", "/err"},
       no_vga + no_vga + Report({"VGA"}),
       1},
      {"group number in the not-found message",
       {"bios.bin", "/group5", "extract"},
       "Can't found [GROUP5] ROM...\n",
       0},
      {"upper-case group word",
       {"bios.bin", "/GROUP12", "extract", "/err"},
       "Can't found [GROUP12] ROM...\n" + Report({"GROUP"}),
       1},
      {"/other parameter consumed",
       {"bios.bin", "/other", "8000:0", "extract", "/pci", "extract"},
       "Can't found [Other] ROM...\nCan't found [PCI] ROM...\n",
       0},
      {"a keyword after /isa takes no address",
       {"bios.bin", "/isa", "extract", "0000:0", "/err"},
       "Can't found [ISA] ROM...\nUnknown option 0000:0\n" + Report({"ISA"}),
       1},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

}  // namespace
}  // namespace tolvex::test

namespace tolvex::test {
namespace {

// Adds that go through: the module ID the option chose is the one the new
// module carries, and the image ends with its checksums rewritten once.
TEST(TolvexRun, AddsCarryTheModuleIdOfTheirOptionForm) {
  // Unlike RunCase, these rows expect the image to change, so they name the ID to be found in it
  // instead of the full output.
  struct AddCase {
    const char* name;
    std::vector<std::string> args;
    std::uint16_t module_id;  // of the last module of the chain
    int status;
    // The empty default is found in whatever the tool prints, so rows that leave it out pass that
    // check without a branch.
    std::string also_printed = "";  // output of a later option, when it is run
  };
  // The ISA rows show that the ID depends on what follows the file: an address gives 0x40A0, while
  // the end of the line, /err or /D gives 0x40A4. In the last row /pci fails after /vga has
  // succeeded, so the status is 1 although the new module must be there.
  const AddCase cases[] = {
      {"ISA ROM with an address", {"bios.bin", "/isa", "x.rom", "D000:0", "/err"}, 0x40A0, 0},
      {"ISA ROM as the last option", {"bios.bin", "/isa", "x.rom"}, 0x40A4, 0},
      {"ISA ROM followed by /err", {"bios.bin", "/isa", "x.rom", "/err"}, 0x40A4, 0},
      {"ISA ROM followed by /D, which lists the image",
       {"bios.bin", "/isa", "x.rom", "/D"},
       0x40A4,
       0,
       "bios.bin BIOS component"},
      {"/other module ID text", {"bios.bin", "/other", "8000:0", "x.rom"}, 0x8000, 0},
      {"/group5", {"bios.bin", "/group5", "x.rom"}, 0x402E, 0},
      {"/GROUP28", {"bios.bin", "/GROUP28", "x.rom"}, 0x4045, 0},
      {"family member", {"bios.bin", "/fnt2", "x.rom"}, 0x400A, 0},
      {"a later failure keeps the add and the checksum pass",
       {"bios.bin", "/vga", "x.rom", "/pci", "none.rom", "/err"},
       0x4080,
       1},
  };
  for (const AddCase& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "x.rom", MakeOptionRom(2, 0x1234, 0x5678));
    // The same recipe builds the image and later gives the bounds of its module area, so the two
    // must not drift apart.
    const TestImageSpec recipe;
    WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
    ToolOptions options;
    options.cwd = dir.path;
    const ToolRun run = RunTolvex(c.args, options);
    EXPECT_EQ(run.exit_status, c.status) << c.name << "\n" << run.out;
    const std::vector<std::uint8_t> image = ReadFileBytes(dir / "bios.bin");
    const TestImagePlaces places = PlacesOf(recipe);
    const std::vector<ChainModule> chain =
        ReadChainBack(image, places.chain_start, places.area_end);
    // Has to stop here, since back() on an empty chain is undefined. It ends the whole test, so
    // later rows do not run.
    ASSERT_FALSE(chain.empty()) << c.name << "\n" << run.out;
    EXPECT_EQ(chain.back().module_id, c.module_id) << c.name;
    // A zero sum shows that the checksums fit the image with its new module. In the last row this
    // must hold although a later option failed.
    EXPECT_EQ(WordSum(image, 0), 0) << c.name;
    // Catches an address or option word that was left over and read as the next option, for
    // instance D000:0 after the ISA file.
    EXPECT_EQ(run.out.find("Unknown option"), std::string::npos) << c.name;
    EXPECT_NE(run.out.find(c.also_printed), std::string::npos) << c.name << "\n" << run.out;
  }
}

}  // namespace
}  // namespace tolvex::test
