// Where orbm2tiff reads and writes, through the real program: names an
// attacker could choose never make it block, replace a special file or its
// own input, and "-" is standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 16 x 8 logo of 256 colours: header, rows, "RGB " and the palette.
Bytes SmallLogo() {
  // Width and height are 16-bit, low byte first. The size written here is what the tiffinfo checks
  // below look for.
  Bytes b = {'O', 'R', 'B', 'M', 16, 0, 8, 0};
  // 7 shares no factor with 256, so the 128 pixels get 128 different indices.
  for (std::size_t i = 0; i < 16 * 8; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  // Palette components stay within six bits, 0 to 63: entry 0 is 0, 1, 2 and entry 21 is 63, 0, 1.
  for (std::size_t i = 0; i < 768; ++i) b.push_back(static_cast<std::uint8_t>(i % 64));
  return b;
}

// The time limit turns a run that hangs on a FIFO into a failed test instead of a stuck suite.
ToolRun Orbm2tiff(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunTool(ORBM2TIFF_BINARY, args,
                 {.cwd = dir.path, .argv0 = "orbm2tiff", .timeout_seconds = 10});
}

// What one case puts in the directory beside in.orbm before the run.
enum class Setup { kNone, kFifo, kDirectory, kHardLinkToInput, kLinkToInput, kLinkToFifo };

// The setup makes the entry called "special"; input and output are names relative to the scratch
// directory. The message leaves out the program's prefix and the newline, which the test adds.
struct RefusedCase {
  const char* name;
  Setup setup;
  std::string input, output;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The instantiated cases belong to the suite Names/Orbm2tiffPlaceTest, so the plain TESTs below
// that use the bare name form a suite of their own and do not clash with this fixture.
class Orbm2tiffPlaceTest : public ::testing::TestWithParam<RefusedCase> {};

// Each case runs the program on a prepared directory and then compares names, input bytes and the
// special entry with what was there before.
TEST_P(Orbm2tiffPlaceTest, RefusedBeforeAnythingIsWritten) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", SmallLogo());
  switch (c.setup) {
    case Setup::kNone:
      break;
    case Setup::kFifo:
      // Nothing ever opens the other end, so a plain blocking open of this FIFO would wait until
      // the time limit.
      ASSERT_EQ(mkfifo((dir / "special").c_str(), 0600), 0);
      break;
    case Setup::kDirectory:
      fs::create_directory(dir / "special");
      break;
    case Setup::kHardLinkToInput:
      // Both names lead to the same inode, so comparing paths alone could not tell that the output
      // is the input.
      fs::create_hard_link(dir / "in.orbm", dir / "special");
      break;
    case Setup::kLinkToInput:
      // A relative target is resolved from the directory that holds the link, here the scratch
      // directory.
      fs::create_symlink("in.orbm", dir / "special");
      break;
    case Setup::kLinkToFifo:
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
      fs::create_symlink("fifo", dir / "special");
      break;
  }
  // Taken after the setup, so that "special" and "fifo" count as present and only what the run
  // itself adds or removes shows up.
  const std::vector<std::string> before = ListDirectory(dir.path);
  const ToolRun run = Orbm2tiff(dir, {c.input, c.output});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "orbm2tiff: " + c.message + "\n");
  EXPECT_EQ(ListDirectory(dir.path), before);
  // Matters most where the output is the input under another name: opening it for writing with
  // truncation would already have emptied the logo.
  EXPECT_EQ(ReadFileBytes(dir / "in.orbm"), SmallLogo());
  // is_fifo follows links, so for kLinkToFifo this looks at the target.
  if (c.setup == Setup::kFifo || c.setup == Setup::kLinkToFifo) {
    EXPECT_TRUE(fs::is_fifo(dir / "special"));
  }
  if (c.setup == Setup::kDirectory) {
    EXPECT_TRUE(fs::is_directory(dir / "special"));
  }
}

// The first two cases use the special entry as input, the others test the output. The names become
// part of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, Orbm2tiffPlaceTest,
    ::testing::Values(
        RefusedCase{"fifo_input_does_not_block", Setup::kFifo, "special", "out.tiff",
                    "special: is a FIFO; only a regular file can be read"},
        RefusedCase{"directory_input", Setup::kDirectory, "special", "out.tiff",
                    "special: is a directory; only a regular file can be read"},
        RefusedCase{"output_is_the_input", Setup::kNone, "in.orbm", "in.orbm",
                    "in.orbm: is the input itself; name another file for the TIFF"},
        RefusedCase{"output_is_a_hard_link_to_the_input", Setup::kHardLinkToInput, "in.orbm",
                    "special", "special: is the input itself; name another file for the TIFF"},
        RefusedCase{"output_is_a_link_to_the_input", Setup::kLinkToInput, "in.orbm", "special",
                    "special: is the input itself; name another file for the TIFF"},
        RefusedCase{"output_is_a_fifo", Setup::kFifo, "in.orbm", "special",
                    "special: is a FIFO; only a regular file can be replaced"},
        RefusedCase{"output_is_a_link_to_a_fifo", Setup::kLinkToFifo, "in.orbm", "special",
                    "special: is a FIFO; only a regular file can be replaced"},
        RefusedCase{"output_is_a_directory", Setup::kDirectory, "in.orbm", "special",
                    "special: is a directory; only a regular file can be replaced"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to a regular file: the file gets the TIFF, the link stays a link.
TEST(Orbm2tiffPlaceTest, LinkToARegularFileKeepsTheLink) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", SmallLogo());
  fs::create_directory(dir / "pictures");
  // Three bytes that are no TIFF: tiffinfo can accept the file afterwards only if its contents
  // were replaced.
  WriteFileBytes(dir / "pictures" / "logo.tiff", {1, 2, 3});
  fs::create_symlink("pictures/logo.tiff", dir / "logo.tiff");
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", "logo.tiff"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "logo.tiff"));
  // Also shows that no temporary file stays behind in the target's directory.
  EXPECT_EQ(ListDirectory(dir / "pictures"), (std::vector<std::string>{"logo.tiff"}));
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"pictures/logo.tiff"}, {.cwd = dir.path});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("Image Width: 16 Image Length: 8"), std::string::npos) << info.out;
}

// "-": the TIFF on standard output (a pipe here), and no file named "-".
TEST(Orbm2tiffPlaceTest, DashIsStandardOutput) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", SmallLogo());
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", "-"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm"}));
  // The captured text is copied byte for byte into a file, since tiffinfo reads a named file.
  WriteFileBytes(dir / "piped.tiff", Bytes(run.out.begin(), run.out.end()));
  // With -D tiffinfo also decodes the image data, so a truncated or damaged stream would show and
  // not just a bad directory.
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"-D", "piped.tiff"}, {.cwd = dir.path});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  EXPECT_EQ(info.err, "");
  EXPECT_NE(info.out.find("Image Width: 16 Image Length: 8"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("palette color"), std::string::npos) << info.out;
}

// Output that cannot be written is a failure, for the TIFF and for --help.
TEST(Orbm2tiffPlaceTest, AFailedWriteToStandardOutputFails) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", SmallLogo());
  const std::string program = ORBM2TIFF_BINARY;
  for (const std::string& args :
       {std::string("--help"), std::string("--version"), std::string("in.orbm -")}) {
    // The shell gets the program as $0, and exec makes the exit status the program's own. args
    // stays unquoted so that "in.orbm -" splits into two arguments. Each write to /dev/full fails
    // with ENOSPC.
    const ToolRun run = RunTool("/bin/sh", {"-c", "exec \"$0\" " + args + " >/dev/full", program},
                                {.cwd = dir.path});
    EXPECT_EQ(run.exit_status, 1) << args;
    EXPECT_EQ(run.err, "orbm2tiff: standard output: write error: No space left on device\n")
        << args;
  }
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm"}));
}

// Over a file-size limit the write fails with its reason, never a kill by
// SIGXFSZ, and nothing half-written is left: no new OUT, an old one as it was.
TEST(Orbm2tiffPlaceTest, AFileSizeLimitFailsTheWriteWithItsReason) {
  // 640 x 480 of 256 colours that no compression shrinks: some 300 KB of
  // TIFF or PNG against a limit of 64 KB.
  Bytes logo = {'O', 'R', 'B', 'M', 0x80, 0x02, 0xE0, 0x01};
  // A xorshift generator: the start value must not be zero, because zero would stay zero and give
  // a logo that compresses to almost nothing. The fixed start makes each run use the same pixels.
  std::uint32_t x = 0x2545F491;
  for (std::size_t i = 0; i < 640 * 480; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    logo.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  logo.insert(logo.end(), {'R', 'G', 'B', ' '});
  for (std::size_t i = 0; i < 768; ++i) logo.push_back(static_cast<std::uint8_t>(i % 64));
  for (const bool png : {false, true}) {
    for (const bool existing : {false, true}) {
      const std::string out = png ? "out.png" : "out.tiff";
      SCOPED_TRACE(out + (existing ? " over an old file" : " anew"));
      ScratchDir dir;
      WriteFileBytes(dir / "in.orbm", logo);
      const Bytes old = {'o', 'l', 'd'};
      if (existing) WriteFileBytes(dir / out, old);
      // bash counts this limit in units of 1024 bytes, while some other shells use 512, so bash is
      // named outright. The limit outlives exec. The larger in.orbm was written by the test
      // itself, outside the limit.
      std::vector<std::string> args = {"-c", "ulimit -f 64; exec \"$0\" \"$@\"", ORBM2TIFF_BINARY};
      if (png) args.push_back("--png");
      args.insert(args.end(), {"in.orbm", out});
      const ToolRun run = RunTool("/bin/bash", args, {.cwd = dir.path, .timeout_seconds = 20});
      EXPECT_EQ(run.exit_status, 1) << "killed by SIGXFSZ? " << run.err;
      // Only the last message is examined, so earlier lines do not matter. Without any such
      // message rfind gives npos and substr throws, which fails the test too.
      const std::string last = run.err.substr(run.err.rfind("orbm2tiff: "));
      // 11 is the length of "orbm2tiff: " and 2 that of ": "; for out.tiff the prefix is 11 + 8 +
      // 2 = 21 characters.
      EXPECT_EQ(last.substr(0, 11 + out.size() + 2), "orbm2tiff: " + out + ": ") << run.err;
      EXPECT_TRUE(last.ends_with(": File too large\n")) << run.err;
      if (existing) {
        EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm", out}));
        // Checks the contents as well as the name: a file truncated before the write failed would
        // still be listed.
        EXPECT_EQ(ReadFileBytes(dir / out), old);
      } else {
        EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm"}));
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::test
