// A file that cannot be opened or looked at is reported with its name and
// the system's reason, end to end through the real tool with strace's fault
// injection on that one path: only a name with no file behind it keeps the
// DOS grammar's "not found" and "Can't open X file" words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

// The leak checker of the sanitizer build cannot run under ptrace: a traced
// run without it is the same run.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// tolvex args in dir; the n-th of the calls on path fails with error. strace
// resolves the path and says so on its standard error: that line is not the
// tool's.
ToolRun RunWithFailure(const ToolFixture& f, const std::string& path, const std::string& calls,
                       const std::string& error, unsigned n, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"-f", "-qq", "-o", "/dev/null", "-P", path};
  words.insert(words.end(), {"-e", "trace=" + calls, "-e",
                             "inject=" + calls + ":error=" + error + ":when=" + std::to_string(n),
                             "-E", kNoLeakCheck, "-E", "NO_COLOR=1", TOLVEX_BINARY});
  words.insert(words.end(), args.begin(), args.end());
  ToolOptions options;
  options.cwd = f.dir.path;
  ToolRun run = RunTool("/usr/bin/strace", words, options);
  const std::string resolved = "/usr/bin/strace: Requested path \"" + path + "\" resolved into";
  if (run.err.starts_with(resolved)) run.err.erase(0, run.err.find('\n') + 1);
  return run;
}

TEST(FailureReasons, AnOpenThatFailsSaysWhyUnlessTheFileIsNotThere) {
  struct Case {
    const char* name;
    std::string failing;  // the file whose first open fails
    std::string error;
    std::vector<std::string> args;
    std::string out;  // what standard output holds
    std::string err;
  };
  const std::vector<std::string> add = {"-q", kImageName, "/oem1", "oem.bin", "/err"};
  const Case cases[] = {
      {"image_eio", kImageName, "EIO", add, "Can't open bios.bin file: Input/output error\n", ""},
      {"image_eacces", kImageName, "EACCES", add, "Can't open bios.bin file: Permission denied\n",
       ""},
      {"image_enoent", kImageName, "ENOENT", add, "bios.bin file not found", ""},
      {"image_eio_verify",
       kImageName,
       "EIO",
       {"--verify", kImageName},
       "",
       "tolvex: bios.bin: Input/output error\n"},
      {"rom_eio", "oem.bin", "EIO", add,
       "Can't open oem.bin file: Input/output error\n\n\n!!! Combine OEM1 have some error.\n", ""},
      {"rom_eacces", "oem.bin", "EACCES", add,
       "Can't open oem.bin file: Permission denied\n\n\n!!! Combine OEM1 have some error.\n", ""},
      {"rom_enoent", "oem.bin", "ENOENT", add,
       "Can't open oem.bin file\n\n\n!!! Combine OEM1 have some error.\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    f.Put("oem.bin", PatternBytes(300, 4));
    const ToolRun run = RunWithFailure(f, c.failing, "openat", c.error, 1, c.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(f.Image(), f.before);
  }
}

// A default file that is there but cannot be looked at is never taken for
// one that is missing: the run stops with the name and the reason.
TEST(FailureReasons, ADefaultFileThatCannotBeExaminedIsNotMissing) {
  ToolFixture f;
  f.Build();
  f.Put("ACPITBL.EXE", PatternBytes(100, 1));  // no program: the table file goes in
  f.Put("ACPITBL.BIN", PatternBytes(100, 2));
  // The first look at the name is the work-file check (no link follows);
  // the second is the one that asks whether the table is there.
  const ToolRun run = RunWithFailure(f, "ACPITBL.BIN", "newfstatat", "EIO", 2,
                                     {"-q", kImageName, "/acpitbl", "/oem1", "x.bin", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "Can't examine ACPITBL.BIN: Input/output error\n"
            "Stopped; bios.bin was not changed.\n");
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
