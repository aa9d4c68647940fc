// Runs that stop part-way: a fatal codec error, an interrupt, a closed output
// pipe. Each leaves the image byte-identical, says so, and leaves no working
// copy, no temporary archive and no work file behind but the two the tool
// always keeps ("bios.rom", "original.tmp").
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lzh/module_header.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Files a stopped run may leave: the user's own, and the two work files the
// tool keeps after every run.
void ExpectNothingLeft(const ScratchDir& dir, std::set<std::string> users) {
  users.insert({"bios.rom", "original.tmp"});
  for (const std::string& name : ListDirectory(dir.path))
    EXPECT_EQ(users.count(name), 1u) << "left behind: " << name;
}

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.env = {{"NO_COLOR", "1"}};
  return options;
}

struct FatalCase {
  const char* name;
  std::vector<TestModule> modules;
  std::vector<std::string> args;
  std::string stdin_text;
  const char* said;  // the line after the codec's message
};

TEST(FatalStop, NamesWhatWasDecodedAndLeavesNoWorkFile) {
  const Bytes rom = MakeOptionRom(4, 0x1D0F, 0x0101);
  const FatalCase cases[] = {
      {"slot_test_of_a_pci_add",
       {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)), BadTableModule(0x4080, "OLD.ROM")},
       {"/oem1", "oem.bin", "/pci", "new.rom"},
       "",
       "Stopped while decoding the slot module at {at} of the image; bios.bin was not "
       "changed.\n"},
      {"extract",
       {BadTableModule(0x4000, "LOGO.BMP")},
       {"/oem1", "oem.bin", "/logo", "extract"},
       "out.bmp\n",
       "Stopped while decoding the module [Logo] of the image; bios.bin was not changed.\n"},
      {"listing_of_a_microcode_module",
       {BadTableModule(0x4001, "CPU.BIN")},
       {"/D"},
       "",
       "Stopped while decoding the microcode module at {at} of the image; bios.bin was not "
       "changed.\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestImageSpec recipe;
    recipe.modules = c.modules;
    recipe.checksums = true;
    const Bytes before = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", before);
    WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
    WriteFileBytes(dir / "new.rom", rom);
    std::vector<std::string> args = {"bios.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolOptions options = In(dir);
    options.stdin_text = c.stdin_text;
    const ToolRun run = RunTolvex(args, options);
    EXPECT_EQ(run.exit_status, 1) << run.out;
    // {at}: where the broken module, the last of the recipe, lies.
    std::string said = c.said;
    char at[16];
    std::snprintf(at, sizeof at, "%05Xh", PlacesOf(recipe).module_offsets.back());
    if (const auto hole = said.find("{at}"); hole != std::string::npos) said.replace(hole, 4, at);
    EXPECT_NE(run.out.find("Bad table\n" + said), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), before);
    ExpectNothingLeft(dir, {"bios.bin", "oem.bin", "new.rom"});
  }
}

// A run that waits at the release/extract menu, its standard input and
// output held by the test: the moment to interrupt it or close its output.
struct WaitingRun {
  pid_t pid = -1;
  int in = -1;
  int out = -1;

  WaitingRun(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) ADD_FAILURE() << "pipe";
    std::vector<std::string> text = {TOLVEX_BINARY};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
      // As a shell starts it: a closed pipe would end it by SIGPIPE.
      signal(SIGPIPE, SIG_DFL);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    in = in_pipe[1];
    out = out_pipe[0];
    signal(SIGPIPE, SIG_IGN);  // the test's own writes to a gone tool
  }
  ~WaitingRun() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Reads standard output until it holds text (or 20 s pass).
  std::string ReadUntil(const std::string& text) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(out, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
  }

  // How it ended: exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

enum class Stop { kSigint, kSigterm, kClosedPipe };

TEST(InterruptedRun, ImageStaysAndNothingIsLeftBehind) {
  struct Case {
    const char* name;
    Stop stop;
    int ended;
  };
  const Case cases[] = {
      {"sigint", Stop::kSigint, 128 + SIGINT},
      {"sigterm", Stop::kSigterm, 128 + SIGTERM},
      {"closed_pipe", Stop::kClosedPipe, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestImageSpec recipe;
    recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                      MakeTestModule(0x4080, "ONE.ROM", MakeOptionRom(4, 0x1D0F, 0x0001)),
                      MakeTestModule(0x4081, "TWO.ROM", MakeOptionRom(4, 0x1D0F, 0x0002))};
    recipe.checksums = true;
    const Bytes before = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", before);
    WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));

    // The first option changes the working copy; the second waits at its menu.
    WaitingRun run(dir.path, {"bios.bin", "/oem0", "oem.bin", "/vga", "extract"});
    const std::string shown = run.ReadUntil("Enter a choice:");
    ASSERT_NE(shown.find("Enter a choice:"), std::string::npos) << shown;
    switch (c.stop) {
      case Stop::kSigint:
        kill(run.pid, SIGINT);
        break;
      case Stop::kSigterm:
        kill(run.pid, SIGTERM);
        break;
      case Stop::kClosedPipe:
        // The reader goes; the answer makes the tool write its next prompt.
        close(run.out);
        run.out = -1;
        ASSERT_EQ(write(run.in, "1\n", 2), 2);
        break;
    }
    EXPECT_EQ(run.Wait(), c.ended);
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), before);
    ExpectNothingLeft(dir, {"bios.bin", "oem.bin"});
  }
}

}  // namespace
}  // namespace tolvex::test
