// How a run holds its image, end to end on the real binary: one changing run
// at a time, read-only images and directories, files that are no images,
// copies a killed run left, and standard output that fails around the
// commit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.env = {{"NO_COLOR", "1"}};
  return options;
}

// Each call has to give the same bytes: tests build the image once for the disk and again to
// compare with.
Bytes SmallImage() {
  TestImageSpec recipe;
  recipe.marker_offset = 0xE200;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  return BuildTestImage(recipe);
}

// Looks for the text as plain bytes anywhere in the image. The tests pass the file name of an
// added module, which shows that the module is there without decoding it.
bool Holds(const Bytes& image, const std::string& text) {
  return std::search(image.begin(), image.end(), text.begin(), text.end()) != image.end();
}

// Lists temporary copies of any image in the directory, not only of the one under test.
std::vector<std::string> HiddenCopies(const ScratchDir& dir) {
  std::vector<std::string> copies;
  for (const std::string& name : ListDirectory(dir.path))
    if (name.find(".tolvex-") != std::string::npos) copies.push_back(name);
  return copies;
}

// The tool with its standard output sent to path.
ToolRun RunWithOutputTo(const std::string& path, const std::vector<std::string>& args,
                        const ToolOptions& options) {
  // In sh -c the word after the script is $0, here the tool, and the rest are "$@", so arguments
  // pass through unsplit. exec puts the tool in the shell's place, which makes the status the
  // tool's own. path is pasted in unquoted and must hold no spaces or shell characters.
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" >" + path, TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/bin/sh", words, options);
}

// --- one changing run at a time ---

// A hundred trials in five runs of twenty, each in a directory of its own,
// so that ctest runs them side by side.
class TwoAddsAtOnce : public testing::TestWithParam<int> {};

// The parameter serves only to name the runs: 2 gives "trials_41_to_60". The test body never reads
// it.
INSTANTIATE_TEST_SUITE_P(ImageLock, TwoAddsAtOnce, testing::Range(0, 5), [](const auto& info) {
  return "trials_" + std::to_string(info.param * 20 + 1) + "_to_" +
         std::to_string(info.param * 20 + 20);
});

TEST_P(TwoAddsAtOnce, TwoRunsAddingAtOnceLoseNoChange) {
  ScratchDir dir;
  const Bytes before = SmallImage();
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  WriteFileBytes(dir / "b.bin", PatternBytes(900, 7));
  constexpr int kTrials = 20;
  int lost = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Every trial starts again from the unchanged image, so an add that survived an earlier trial
    // can't hide a lost one.
    WriteFileBytes(dir / "bios.bin", before);
    // launch::async starts the run at once on its own thread; with the default policy it might
    // wait for get(), and the two would never overlap.
    auto first = std::async(std::launch::async, [&] {
      return RunTolvex({"bios.bin", "/oem3", "a.bin", "/err"}, In(dir));
    });
    auto second = std::async(std::launch::async, [&] {
      return RunTolvex({"bios.bin", "/oem4", "b.bin", "/err"}, In(dir));
    });
    // Both results are collected before the first ASSERT, so neither run is still using the
    // directory if the test returns early.
    const ToolRun a = first.get();
    const ToolRun b = second.get();
    ASSERT_EQ(a.exit_status, 0) << a.out << a.err;
    ASSERT_EQ(b.exit_status, 0) << b.out << b.err;
    const Bytes after = ReadFileBytes(dir / "bios.bin");
    // If one run read the image before the other's commit and then wrote its own version, the
    // other's module would be missing here although both ended with status 0.
    if (!Holds(after, "a.bin") || !Holds(after, "b.bin")) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << kTrials << " trials";
  EXPECT_TRUE(HiddenCopies(dir).empty());
  // Checks the image the last trial left; the earlier ones were overwritten.
  const ToolRun verify = RunTolvex({"--verify", "bios.bin"}, In(dir));
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
}

// The test holds the lock a running tolvex would hold.
struct HeldLock {
  // The open file that carries the lock, or -1 once it is released. It is opened O_CLOEXEC because
  // a flock belongs to the open file, which forked children share: a tool started meanwhile would
  // otherwise inherit it and keep the lock alive after Release().
  int fd;
  explicit HeldLock(const std::filesystem::path& path)
      : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // flock needs no write access, so a read-only descriptor will do. If the open failed, fd is -1
    // and this check reports it.
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
  }
  // Closing the descriptor gives up the lock. Setting fd to -1 lets the destructor call this again
  // without closing a number that may by then belong to another file.
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~HeldLock() { Release(); }
};

TEST(ImageLock, NoWaitRefusesAnImageInUseAndWaitingRunsAfterIt) {
  ScratchDir dir;
  const Bytes before = SmallImage();
  WriteFileBytes(dir / "bios.bin", before);
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  // Held from here to Release(), so every run in between meets an image in use.
  HeldLock lock(dir / "bios.bin");

  const ToolRun refused = RunTolvex({"--no-wait", "bios.bin", "/oem3", "a.bin", "/err"}, In(dir));
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.out.find("bios.bin file: in use by another run of tolvex"), std::string::npos)
      << refused.out;
  // The microcode options give their refusal on standard error, the option words on standard
  // output, hence the different stream.
  const ToolRun refused_microcode =
      RunTolvex({"--no-wait", "--microcode-remove", "0633", "bios.bin"}, In(dir));
  EXPECT_EQ(refused_microcode.exit_status, 1);
  EXPECT_NE(refused_microcode.err.find("in use by another run of tolvex"), std::string::npos)
      << refused_microcode.err;
  // Reading needs no lock.
  EXPECT_EQ(RunTolvex({"--no-wait", "--verify", "bios.bin"}, In(dir)).exit_status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), before);

  auto waiting = std::async(std::launch::async, [&] {
    return RunTolvex({"bios.bin", "/oem3", "a.bin", "/err"}, In(dir));
  });
  // A run that ignored the lock would normally end well within the half second, and the future
  // would be ready instead of timing out.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "the second run did not wait for the lock";
  // This must come before get(): the run waits for the lock and get() waits for the run, so the
  // other order would hang.
  lock.Release();
  const ToolRun after = waiting.get();
  EXPECT_EQ(after.exit_status, 0) << after.out;
  EXPECT_TRUE(Holds(ReadFileBytes(dir / "bios.bin"), "a.bin"));
}

TEST(ImageLock, ImageChangedByAnotherProgramIsNotOverwritten) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", SmallImage());
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  ToolOptions options = In(dir);
  // The shim is loaded into the tool and, pointed at the image by TOLVEX_SHIM_MEDDLE, plays the
  // other program. A sanitizer build objects to a library loaded ahead of its runtime, so that
  // check is turned off.
  options.env["LD_PRELOAD"] = TOLVEX_FAULT_SHIM;
  options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.env["TOLVEX_SHIM_MEDDLE"] = (dir / "bios.bin").string();
  const Bytes before = SmallImage();
  const ToolRun run = RunTolvex({"bios.bin", "/oem3", "a.bin", "/err"}, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("changed by another program while tolvex ran"), std::string::npos)
      << run.out;
  // What the other program wrote stays: only its flipped first byte differs.
  Bytes meddled = before;
  // XOR with FFh inverts all eight bits, so the byte differs from the original whatever it was.
  meddled[0] ^= 0xFF;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), meddled);
  EXPECT_TRUE(HiddenCopies(dir).empty());
}

// --- read-only images and directories ---

TEST(ReadOnly, ImageIsListedAndExtractedAndAChangeRefused) {
  ScratchDir dir;
  const Bytes before = SmallImage();
  WriteFileBytes(dir / "bios.bin", before);
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  // The mode alone does not keep root from writing, so when the tests run as root the refusal
  // can't come from a failed open.
  chmod((dir / "bios.bin").c_str(), 0444);

  const ToolRun listing = RunTolvex({"bios.bin", "/D"}, In(dir));
  EXPECT_NE(listing.out.find("OEM.BIN"), std::string::npos) << listing.out;
  // Only the image is read-only; the directory still takes out.bin. The module must come back as
  // the same 300 bytes SmallImage() put in.
  const ToolRun extract =
      RunTolvex({"--slot", "1", "--output", "out.bin", "bios.bin", "/oem0", "extract"}, In(dir));
  EXPECT_EQ(ReadFileBytes(dir / "out.bin"), PatternBytes(300, 3)) << extract.out;
  EXPECT_EQ(RunTolvex({"--verify", "bios.bin"}, In(dir)).exit_status, 0);

  const ToolRun add = RunTolvex({"bios.bin", "/oem3", "a.bin", "/err"}, In(dir));
  EXPECT_EQ(add.exit_status, 1);
  EXPECT_NE(add.out.find("Can't change bios.bin file: it is read-only"), std::string::npos)
      << add.out;
  const ToolRun microcode = RunTolvex({"--microcode-remove", "0633", "bios.bin"}, In(dir));
  EXPECT_EQ(microcode.exit_status, 1);
  EXPECT_NE(microcode.err.find("it is read-only"), std::string::npos) << microcode.err;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), before);
  EXPECT_TRUE(HiddenCopies(dir).empty());
}

// A directory the user cannot write to: root may write anywhere, so the run
// is made as nobody then.
ToolRun RunAsUser(const std::vector<std::string>& args, const ToolOptions& options) {
  // An ordinary user is already stopped by the directory's mode, so the tool can be run directly.
  if (geteuid() != 0) return RunTolvex(args, options);
  // 65534 is the usual number of nobody. The supplementary groups are dropped as well, so no
  // access of root's is left through them.
  std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/usr/bin/setpriv", words, options);
}

TEST(ReadOnly, DirectoryListingShowsEveryMicrocodeUpdate) {
  TestImageSpec recipe;
  recipe.marker_offset = 0xE200;
  recipe.boot_microcode = {MakeMicrocodeUpdate(0x01, 0x0631), MakeMicrocodeUpdate(0x02, 0x0632)};
  Bytes module;
  // Appends updates 3 and 4, with 0633h and 0634h, back to back in one module; two more stand in
  // the boot microcode.
  for (std::uint8_t i = 3; i <= 4; ++i) {
    const Bytes block = MakeMicrocodeUpdate(i, 0x0630 + i);
    module.insert(module.end(), block.begin(), block.end());
  }
  recipe.modules = {MakeTestModule(0x4001, "CPUCODE.BIN", module, true)};
  const Bytes image = BuildTestImage(recipe);

  ScratchDir writable;
  WriteFileBytes(writable / "bios.bin", image);
  const ToolRun expected = RunTolvex({"bios.bin", "/D"}, In(writable));
  // 0634 belongs to the last update of the module. Finding it first makes sure the comparison
  // below is not between two listings that both stop early.
  ASSERT_NE(expected.out.find("SLOT1  04   0634"), std::string::npos) << expected.out;

  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", image);
  // The user's own image, in a directory of theirs they made read-only.
  ASSERT_EQ(chown((dir / "bios.bin").c_str(), geteuid() == 0 ? 65534 : geteuid(), -1), 0);
  // Only after the image is written and handed over, since creating a file needs write permission
  // on the directory.
  chmod(dir.path.c_str(), 0555);
  const ToolRun run = RunAsUser({"bios.bin", "/D"}, In(dir));
  // Gives the permission back before the checks, because files can't be removed from a directory
  // that is not writable.
  chmod(dir.path.c_str(), 0700);
  EXPECT_EQ(run.out, expected.out) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
}

// --- files that are no images ---

TEST(NotAnImage, DevicesFifosAndHugeFilesAreRefusedUntouched) {
  ScratchDir dir;
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // A device node of the test's own where it may make one; /dev/null itself
  // is only ever read.
  const bool own_device = mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // Without the right to make a device, a link to the real /dev/null stands in, and only the
  // reading cases use it.
  if (!own_device) std::filesystem::create_symlink("/dev/null", dir / "null");
  const std::filesystem::path huge = dir / "huge.bin";
  WriteFileBytes(huge, SmallImage());
  // Extends a good image with zeros to 17 MB, so its size is the only reason left to refuse it.
  std::filesystem::resize_file(huge, 17u << 20);

  struct Case {
    std::string file;
    std::vector<std::string> words;  // after the file; empty: --verify
    const char* why;
  };
  std::vector<Case> cases = {
      {"fifo", {"/D"}, "not a regular file"},
      {"fifo", {}, "not a regular file"},
      {"fifo", {"/oem3", "a.bin", "/err"}, "not a regular file"},
      {"null", {"/D"}, "not a regular file"},
      {"null", {}, "not a regular file"},
      {"huge.bin", {"/D"}, "larger than 16 MB"},
      {"huge.bin", {}, "larger than 16 MB"},
      {"huge.bin", {"/oem3", "a.bin", "/err"}, "larger than 16 MB"},
  };
  // With the link in place an add would be aimed at the system's own /dev/null, so this case needs
  // the test's own node.
  if (own_device) cases.push_back({"null", {"/oem3", "a.bin", "/err"}, "not a regular file"});
  for (const Case& c : cases) {
    std::vector<std::string> args;
    if (c.words.empty())
      args = {"--verify", c.file};
    else {
      args = {c.file};
      args.insert(args.end(), c.words.begin(), c.words.end());
    }
    ToolOptions options = In(dir);
    // Opening a FIFO for reading blocks until somebody writes to it, so a tool that just opened
    // the file would hang; the limit turns that into a failure.
    options.timeout_seconds = 10;
    const ToolRun run = RunTolvex(args, options);
    SCOPED_TRACE(c.file + (c.words.empty() ? " --verify" : " " + c.words[0]));
    // Only {"/D"} has exactly one word, and a listing that names the problem ends with 0. --verify
    // (no words) and the add (three words) end with 1.
    EXPECT_EQ(run.exit_status, c.words.size() == 1 ? 0 : 1);
    EXPECT_NE((run.out + run.err).find(c.why), std::string::npos) << run.out << run.err;
  }
  struct stat info {};
  // lstat looks at the entry itself. Had a run renamed a finished copy over it, a regular file
  // would stand here.
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  if (own_device) {
    ASSERT_EQ(lstat((dir / "null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  EXPECT_EQ(std::filesystem::file_size(huge), 17u << 20);
  EXPECT_TRUE(HiddenCopies(dir).empty());
}

// --- what a killed run leaves ---

TEST(StaleCopies, KilledRunLeavesAnEmptyCopyThatTheNextChangeRemoves) {
  ScratchDir dir;
  TestImageSpec recipe;
  // Two modules for /vga to release, so the tool asks which one; that prompt is where the run is
  // stopped.
  recipe.modules = {MakeTestModule(0x4080, "ONE.ROM", PatternBytes(300, 1)),
                    MakeTestModule(0x4081, "TWO.ROM", PatternBytes(300, 2))};
  const Bytes before = BuildTestImage(recipe);
  WriteFileBytes(dir / "img.bin", before);
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  // A leftover that belongs to another image, to show later that clean-up goes by the image's
  // name.
  WriteFileBytes(dir / ".other.bin.tolvex-Ab12Cd", {1, 2, 3});

  ToolOptions killing = In(dir);
  killing.signal = SIGKILL;
  // The signal is sent once the prompt appears, when the run has its copy but has committed
  // nothing. SIGKILL can't be caught, so the tool gets no chance to tidy up.
  killing.signal_after = "Enter a choice:";
  const ToolRun killed = RunTolvex({"img.bin", "/vga", "release"}, killing);
  ASSERT_EQ(killed.exit_status, -1) << killed.out;
  const std::vector<std::string> left = HiddenCopies(dir);
  ASSERT_EQ(left.size(), 2u);
  // Takes whichever of the two names is not the planted one, so the order of the listing doesn't
  // matter.
  const std::string copy = left[0] == ".other.bin.tolvex-Ab12Cd" ? left[1] : left[0];
  // Nothing reaches the copy before the commit: the kill left it empty.
  EXPECT_EQ(std::filesystem::file_size(dir / copy), 0u);
  EXPECT_EQ(ReadFileBytes(dir / "img.bin"), before);

  // Neither a listing nor a dry run removes anything.
  const ToolRun listing = RunTolvex({"img.bin", "/D"}, In(dir));
  const ToolRun dry = RunTolvex({"--dry-run", "img.bin", "/oem3", "a.bin"}, In(dir));
  EXPECT_EQ(listing.err.find("removed"), std::string::npos) << listing.err;
  EXPECT_EQ(dry.err.find("removed"), std::string::npos) << dry.err;
  EXPECT_EQ(HiddenCopies(dir).size(), 2u);

  const ToolRun change = RunTolvex({"img.bin", "/oem3", "a.bin", "/err"}, In(dir));
  EXPECT_EQ(change.exit_status, 0) << change.out;
  // The whole of standard error is compared, so the other image's copy can't have been mentioned
  // either.
  EXPECT_EQ(change.err, "tolvex: removed what a stopped run left: " + copy + "\n");
  // Another image's copy is not this run's business.
  EXPECT_EQ(HiddenCopies(dir), std::vector<std::string>{".other.bin.tolvex-Ab12Cd"});
}

// --- standard output that fails ---

TEST(OutputFails, BeforeTheCommitNothingChangesAfterItTheStatusSays) {
  ScratchDir dir;
  const Bytes before = SmallImage();
  WriteFileBytes(dir / "a.bin", PatternBytes(700, 5));
  WriteFileBytes(dir / "update.bin", MakeMicrocodeUpdate(0x11, 0x0652));
  // A command whose output can't be written, and what is to become of the image.
  struct Case {
    std::vector<std::string> args;
    bool changed;         // the image is changed all the same
    const char* message;  // on standard error
  };
  // The plain runs have something to print before the commit, so the failure comes in time to
  // leave the image alone. With --json the document reports the result and comes after the commit;
  // the change can't be taken back, and the message has to say so.
  const Case cases[] = {
      {{"--microcode-add", "update.bin", "bios.bin"}, false, "Can't write to standard output"},
      {{"bios.bin", "/oem3", "a.bin"}, false, "Can't write to standard output"},
      {{"--json", "bios.bin", "/oem3", "a.bin"},
       true,
       "can't write to standard output; bios.bin was changed all the same"},
      {{"--json", "--microcode-add", "update.bin", "bios.bin"},
       true,
       "can't write to standard output; bios.bin was changed all the same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // Restored for each case, since the JSON cases do change it.
    WriteFileBytes(dir / "bios.bin", before);
    // Every write to /dev/full fails as if the disk were full, while opening it succeeds.
    const ToolRun run = RunWithOutputTo("/dev/full", c.args, In(dir));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The comparison is true when the image differs from the original, so one line covers both
    // kinds of case.
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin") != before, c.changed);
    EXPECT_TRUE(HiddenCopies(dir).empty());
  }
}

}  // namespace
}  // namespace tolvex::test
