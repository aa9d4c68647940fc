// Files the user asked for (an extract, --extract-all, --microcode-extract,
// orbm2tiff's TIFF) appear under their name only when complete: written
// beside the target, synced, renamed, the directory synced, with mode 0666
// less the umask. The target may lie on another file system. The files of
// --extract-all and --microcode-extract are placed together: each synced
// once before any rename, the directory once after the last.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A directory on a file system of its own: a tmpfs mounted for the test,
// or /dev/shm where mounting is not allowed.
struct OtherFileSystem {
  // As a member, base is destroyed only after the destructor body has run, so the tmpfs is
  // unmounted before the directory that holds its mount point goes.
  ScratchDir base;
  std::filesystem::path path;
  // Decides the cleanup: a mounted path is unmounted, a fallback directory is deleted.
  bool mounted = false;
  OtherFileSystem() {
    path = base / "mnt";
    std::filesystem::create_directory(path);
    mounted = RunTool("/bin/mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", path.string()}, {})
                  .exit_status == 0;
    if (!mounted) {
      // The last component of the scratch directory's path is reused as the directory name under
      // /dev/shm.
      path = std::filesystem::path("/dev/shm") / base.path.filename();
      std::filesystem::create_directory(path);
    }
  }
  ~OtherFileSystem() {
    std::error_code ignored;
    if (mounted) {
      (void)RunTool("/bin/umount", {path.string()}, {});
    } else {
      // The overload with an error code reports a failure without throwing; an exception leaving a
      // destructor would end the whole test program.
      std::filesystem::remove_all(path, ignored);
    }
  }
};

// Keeps the permission bits and drops the file type. A path that can't be read gives 0, which
// matches none of the modes expected below.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// One entry for each line of the log, in the order of the calls. A log that can't be opened gives
// an empty list, which ExpectPlaced then reports as a missing rename.
std::vector<std::string> ShimCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// The calls around the rename onto name: a file synced before, the
// directory after.
void ExpectPlaced(const std::vector<std::string>& calls, const std::string& name) {
  // The list size stands for "not found", and the last matching rename wins. The name is the bare
  // file name, without its directory, even where the target was given as a full path.
  std::size_t at = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i] == "rename " + name) at = i;
  ASSERT_LT(at, calls.size()) << name << " not renamed into place";
  // Without this, a rename logged first would make at - 1 wrap around to a huge index.
  ASSERT_GE(at, 1u);
  EXPECT_EQ(calls[at - 1], "fsync file") << name;
  ASSERT_LT(at + 1, calls.size());
  EXPECT_EQ(calls[at + 1], "fsync dir") << name;
}

// The calls of a run that placed files together, each named by its kind:
// every file synced once, then every rename, then one sync of the directory.
void ExpectPlacedTogether(const std::vector<std::string>& calls, std::size_t files) {
  std::vector<std::string> kinds;
  for (const std::string& call : calls) kinds.push_back(call.substr(0, call.find(' ', 6)));
  std::vector<std::string> expected(files, "fsync file");
  expected.insert(expected.end(), files, "rename");
  expected.push_back("fsync dir");
  EXPECT_EQ(kinds, expected);
}

ToolOptions Shimmed(const std::filesystem::path& cwd, const std::string& log) {
  ToolOptions options;
  options.cwd = cwd;
  // The shim is preloaded into the tool and writes its calls to the log. In a build with
  // AddressSanitizer the runtime insists on being loaded first and would stop the tool at its
  // start, so that check is turned off.
  options.env = {{"NO_COLOR", "1"},
                 {"LD_PRELOAD", TOLVEX_FAULT_SHIM},
                 {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                 {"TOLVEX_SHIM_LOG", log}};
  return options;
}

TEST(PlacedFiles, AnExtractReachesAnotherFileSystemComplete) {
  // The tool inherits this umask, so the file must get 0666 less 027, which is 0640. The mask
  // belongs to the whole process and is put back right after the run, before the checks.
  const mode_t old_mask = umask(027);
  ToolFixture f;
  const Bytes module = PatternBytes(3000, 5);
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", module)};
  f.Build();
  // A rename can't cross file systems, so a temporary file made in the run's directory could not
  // be renamed onto this target; it has to be written beside it.
  OtherFileSystem other;
  const std::string target = (other.path / "oem.out").string();
  ScratchDir logs;
  const std::string log = (logs / "calls.log").string();
  ToolOptions options = Shimmed(f.dir.path, log);
  options.stdin_text = target + "\n";
  const ToolRun run = RunTolvex({kImageName, "/oem0", "extract", "/err"}, options);
  umask(old_mask);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("[OEM0] ROM is extracted to " + target), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(target), module);
  EXPECT_EQ(ModeOf(target), 0640u);
  ExpectPlaced(ShimCalls(log), "oem.out");
  // The target stands alone in its directory: no temporary file stays beside it.
  EXPECT_EQ(ListDirectory(other.path), std::vector<std::string>{"oem.out"});
  EXPECT_FALSE(std::filesystem::exists(f.dir / "original.tmp"));
}

TEST(PlacedFiles, AFailedSyncIsAFailedExtract) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  f.Build();
  // The old contents show that a failed extract leaves an existing target as it was.
  WriteFileBytes(f.dir / "oem.out", {'o', 'l', 'd'});
  ScratchDir logs;
  ToolOptions options = Shimmed(f.dir.path, (logs / "calls.log").string());
  // Makes the sync of the file fail in the tool, which reports it as an input/output error. The
  // sync comes before the rename, so the target has not been touched by then.
  options.env["TOLVEX_SHIM_FAIL"] = "fsync-file";
  options.stdin_text = "oem.out\n";
  const ToolRun run = RunTolvex({kImageName, "/oem0", "extract", "/err"}, options);
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("Can't write oem.out: Input/output error"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(f.dir / "oem.out"), (Bytes{'o', 'l', 'd'}));
  for (const std::string& name : ListDirectory(f.dir.path))
    EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << "left behind: " << name;
}

TEST(PlacedFiles, EveryWriterPlacesItsFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string placed;    // a file the run puts in place
    std::string path;      // where it is, from the run's directory
    std::size_t together;  // files placed together
  };
  const Case cases[] = {
      {"extract_all",
       {"--extract-all", "all", kImageName},
       "02_OEM0_CODE_OEM.BIN",
       "all/02_OEM0_CODE_OEM.BIN",
       4},
      {"microcode_extract",
       {"--microcode-extract", "ucode", kImageName},
       "cpu0633_plat01_ver101.bin",
       "ucode/cpu0633_plat01_ver101.bin",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mode_t old_mask = umask(022);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0633)),
                        RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
    f.Build();
    ScratchDir logs;
    const std::string log = (logs / "calls.log").string();
    const ToolRun run = RunTolvex(c.args, Shimmed(f.dir.path, log));
    umask(old_mask);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    ASSERT_TRUE(std::filesystem::exists(f.dir / c.path)) << run.out;
    EXPECT_EQ(ModeOf(f.dir / c.path), 0644u);
    const std::vector<std::string> calls = ShimCalls(log);
    ExpectPlacedTogether(calls, c.together);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rename " + c.placed), calls.end());
  }
}

}  // namespace
}  // namespace tolvex::test
