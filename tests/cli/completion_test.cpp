// The bash completion file: it knows every long option and option word, it
// completes as a user types, and cmake --install puts it where bash looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

const std::filesystem::path kSource(TOLVEX_SOURCE_DIR);
const std::filesystem::path kCompletion = kSource / "completion" / "tolvex";

// What the completion offers for the words typed so far (the last one is
// being completed), one per line.
std::string Offered(const std::vector<std::string>& words, const ScratchDir& dir) {
  std::string script = "source '" + kCompletion.string() + "'; COMP_WORDS=(tolvex";
  for (const std::string& w : words) script += " '" + w + "'";
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _tolvex; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun run = RunTool("/bin/bash", {"-c", script}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

TEST(Completion, CompletesAsAUserTypes) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", {0});
  std::filesystem::create_directory(dir / "outdir");
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  const Case cases[] = {
      {{"--ver"}, "--verify\n--version\n"},
      {{"--json", "--dr"}, "--dry-run\n"},
      {{"--epa-form", ""}, "bitmap\ncells\n"},
      {{"--extract-all", "out"}, "outdir\n"},
      {{"bios.bin", "/log"}, "/logo\n/logo1\n/logo2\n/logo3\n/logo4\n/logo5\n/logo6\n/logo7\n"},
      {{"bios.bin", "/vga", "re"}, "release\n"},
      {{"bios.bin", "/vga", "ex"}, "extract\n"},
      {{"bio"}, "bios.bin\n"},
      // Long options stand before the image only.
      {{"bios.bin", "--js"}, "\n"},
      {{"--", "--js"}, "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Offered(c.words, dir), c.offered) << c.words.back();
}

TEST(Completion, InstalledWhereBashLooks) {
  ScratchDir dir;
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun run = RunTool(
      "/usr/bin/env",
      {"cmake", "--install", TOLVEX_BINARY_DIR, "--prefix", (dir / "prefix").string()}, options);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  const auto installed = dir / "prefix" / "share" / "bash-completion" / "completions" / "tolvex";
  EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(kCompletion));
  for (const char* page : {"tolvex.1.gz", "orbm2tiff.1.gz"})
    EXPECT_TRUE(std::filesystem::exists(dir / "prefix" / "share" / "man" / "man1" / page)) << page;
}

}  // namespace
}  // namespace tolvex::test
