// `--extract-all` waits for the disk once for each file and once for the
// directory, as strace sees it; a sync that fails ends the run with its
// reason and status 1, says what the directory holds, and leaves there only
// complete files under their names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The leak checker of the sanitizer build cannot run under ptrace: a traced
// run without it is the same run.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
constexpr char kTemporaryMark[] = ".tolvex-";

ToolRun Traced(const ScratchDir& dir, std::vector<std::string> words,
               const std::vector<std::string>& args) {
  words.insert(words.begin(), {"-f", "-qq", "-E", kNoLeakCheck});
  words.push_back(TOLVEX_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/usr/bin/strace", words, PlainRunIn(dir));
}

std::vector<std::string> Lines(const fs::path& path) {
  const Bytes text = ReadFileBytes(path);
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t c : text) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

// The file a synced path stands for: a temporary ".NAME.tolvex-XXXXXX" is
// NAME, anything else its own last component.
std::string Standing(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.front() == '.' && mark != std::string::npos) name = name.substr(1, mark - 1);
  return name;
}

// The twin of the census with the most modules.
const CensusImage& MostModules() {
  const std::vector<CensusImage>& census = CachedCensus();
  return *std::max_element(census.begin(), census.end(), [](const auto& a, const auto& b) {
    return a.modules.size() < b.modules.size();
  });
}

TEST(ExtractAllSyncs, EachFileOnceThenTheDirectoryOnce) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", CachedTwin(MostModules()));
  const ToolRun run = Traced(dir,
                             {"-y", "-o", (dir / "syncs").string(), "-e",
                              "trace=fsync,fdatasync,syncfs", "-e", "status=successful"},
                             {"--extract-all", "out", "bios.bin"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::vector<std::string> files = ListDirectory(dir / "out");
  ASSERT_GE(files.size(), 11u) << "ten modules and the manifest";
  std::map<std::string, int> synced;  // by the file it stands for
  std::vector<std::string> order;
  for (const std::string& line : Lines(dir / "syncs")) {
    ASSERT_NE(line.find(" fsync("), std::string::npos) << "no other kind of sync: " << line;
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>', open);
    ASSERT_NE(close, std::string::npos) << line;
    const std::string path = line.substr(open + 1, close - open - 1);
    ++synced[Standing(path)];
    order.push_back(fs::path(path).filename().string());
  }
  std::map<std::string, int> expected = {{"out", 1}};
  for (const std::string& file : files) expected[file] = 1;
  EXPECT_EQ(synced, expected);
  EXPECT_EQ(order.back(), "out") << "the directory after every file";
  EXPECT_EQ(run.out.find("could not"), std::string::npos) << run.out;
}

// An image of count chain modules besides the System BIOS.
Bytes ImageOf(std::size_t count) {
  TestImageSpec recipe;
  for (std::size_t i = 0; i < count; ++i)
    recipe.modules.push_back(MakeTestModule(static_cast<std::uint16_t>(0x4012 + i % 8),
                                            "M" + std::to_string(i) + ".BIN",
                                            PatternBytes(200 + i, static_cast<std::uint8_t>(i))));
  return BuildTestImage(recipe);
}

TEST(ExtractAllSyncs, AFailedSyncEndsTheRunAndSaysWhatIsLeft) {
  struct Case {
    const char* what;
    std::size_t modules;
    std::vector<std::string> strace;          // strace's fault injection
    std::map<std::string, std::string> shim;  // the fault shim's
    std::string reason;                       // the failure, on standard error
    std::string left;                         // what the run says is left
    std::size_t files_left;                   // the first files, complete
  };
  const std::vector<Case> cases = {
      {"every sync fails",
       3,
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO"},
       {},
       "Can't write out/00_System_BIOS_SYSBIOS.BIN: Input/output error",
       "out: nothing was extracted, the directory is left empty",
       0},
      {"a file's sync fails",
       3,
       {},
       {{"TOLVEX_SHIM_FILE_SYNC_FAILS_AT", "3"}},
       ": Input/output error",
       "out: nothing was extracted, the directory is left empty",
       0},
      {"the directory's sync fails",
       3,
       {},
       {{"TOLVEX_SHIM_FAIL", "fsync-dir"}},
       "Can't sync the directory of out/manifest.json: Input/output error",
       "out: all 5 files are in it, complete, but their names may not be on the disk yet",
       5},
      // More files than wait together: the first ones are placed before the
      // rest are written.
      {"a sync after the first files are placed fails",
       20,
       {},
       {{"TOLVEX_SHIM_FILE_SYNC_FAILS_AT", "17"}},
       ": Input/output error",
       "out: only the first 16 of 22 files are in it, complete; the others were removed",
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", ImageOf(c.modules));
    const std::vector<std::string> args = {"--extract-all", "out", "bios.bin"};
    ToolRun run;
    if (!c.strace.empty()) {
      std::vector<std::string> words = {"-o", "/dev/null"};
      words.insert(words.end(), c.strace.begin(), c.strace.end());
      run = Traced(dir, words, args);
    } else {
      ToolOptions options = PlainRunIn(dir);
      options.env = c.shim;
      options.env["LD_PRELOAD"] = TOLVEX_FAULT_SHIM;
      options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
      run = RunTolvex(args, options);
    }
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tolvex: " + c.left + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "no file is said to be extracted";

    // The clean run's files, the first of them left complete, nothing else.
    ScratchDir clean;
    WriteFileBytes(clean / "bios.bin", ImageOf(c.modules));
    ASSERT_EQ(RunTolvex(args, PlainRunIn(clean)).exit_status, 0);
    const std::vector<std::string> all = ListDirectory(clean / "out");
    ASSERT_EQ(all.size(), c.modules + 2);
    std::vector<std::string> expected(all.begin(), all.begin() + c.files_left);
    EXPECT_EQ(ListDirectory(dir / "out"), expected);
    for (const std::string& name : expected)
      EXPECT_EQ(ReadFileBytes(dir / "out" / name), ReadFileBytes(clean / "out" / name)) << name;
  }
}

// The files waiting for their syncs are the run's own until they are placed:
// an interrupt then removes every one of them.
TEST(ExtractAllSyncs, AnInterruptWhileFilesWaitLeavesNoneOfThem) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", ImageOf(12));
  const std::string marker = (dir / "waiting").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("LD_PRELOAD", TOLVEX_FAULT_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    setenv("TOLVEX_SHIM_SYNC_PAUSE", marker.c_str(), 1);
    execl(TOLVEX_BINARY, "tolvex", "--extract-all", "out", "bios.bin", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool waited = fs::exists(marker);
  std::vector<std::string> waiting;
  for (const std::string& name : ListDirectory(dir / "out"))
    if (name.find(kTemporaryMark) != std::string::npos) waiting.push_back(name);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(waited) << "the run never synced a file";
  EXPECT_EQ(waiting.size(), 14u) << "the System BIOS, twelve modules and the manifest";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(ListDirectory(dir / "out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvex::test
