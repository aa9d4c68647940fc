// The README's examples, run as written, each block in a fresh copy of the
// source tree with the built tolvex and orbm2tiff first on PATH.
//
// A block with "$ " lines is a transcript: every command runs in the block's
// copy, and what it prints (standard output and standard error together) must
// be the lines under it, up to the next command. A block of commands alone
// must end with exit status 0 and, when a plain block follows it, print that
// block. The blocks that build, test or measure the project itself are no
// examples: they are named in kNotRun with the reason, and the set-up line
// runs its last command (the listing) with the build it names taken as done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TOLVEX_SOURCE_DIR;

struct Block {
  std::size_t first_line = 0;  // of the opening fence, from 1
  std::size_t last_line = 0;   // of the closing fence
  std::string language;
  std::vector<std::string> lines;  // without the fence's indentation
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Block> FencedBlocks(const std::vector<std::string>& lines) {
  std::vector<Block> blocks;
  Block* open = nullptr;
  std::size_t indent = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t text = line.find_first_not_of(' ');
    const bool fence = text != std::string::npos && line.compare(text, 3, "```") == 0;
    if (fence && !open) {
      blocks.push_back({.first_line = i + 1, .language = line.substr(text + 3)});
      open = &blocks.back();
      indent = text;
    } else if (fence) {
      open->last_line = i + 1;
      open = nullptr;
    } else if (open) {
      // Blank lines inside an indented block may be shorter than its indentation.
      open->lines.push_back(line.substr(std::min({indent, text, line.size()})));
    }
  }
  EXPECT_EQ(open, nullptr) << "a block is not closed";
  return blocks;
}

bool IsTranscript(const Block& block) {
  for (const std::string& line : block.lines)
    if (line.rfind("$ ", 0) == 0) return true;
  return false;
}

std::string Joined(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Blocks whose commands are not run here, by the start of their first line.
struct NotRun {
  const char* first_line;
  const char* why;
};
constexpr NotRun kNotRun[] = {
    {"./scripts/run-tests.sh", "the test command, which runs this test"},
    {"(cd build && cpack -G DEB)",
     "the package of the build directory; the package.deb test makes it from the same "
     "configuration and checks it"},
    {"bench/run-lzh-bench.sh",
     "a benchmark of minutes on peers it installs; what it printed once "
     "follows it"},
    {"/usr/bin/python3 bench/run-page-bench.py", "a benchmark of the page in a browser"},
    {"./scripts/install-deps.sh --web",
     "the build with the browser page, which the test command makes and tests"},
    {"cmake -S . -B build-fuzz", "the fuzz build and runs, the test command's last step"},
    {"fuzz/campaign.sh", "a fuzzing campaign of hours"},
};
constexpr const char* kSetUpStart = "./scripts/install-deps.sh && ";

// The source tree without its build directories and repository.
struct TreeCopy {
  ScratchDir dir;
  TreeCopy() {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("build", 0) == 0 || name == ".git") continue;
      fs::copy(entry.path(), dir / name,
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
  }
};

ToolRun Shell(const TreeCopy& tree, const std::string& commands) {
  ToolOptions options;
  options.cwd = tree.dir.path;
  options.env["PATH"] = fs::path(TOLVEX_BINARY).parent_path().string() + ":" +
                        fs::path(ORBM2TIFF_BINARY).parent_path().string() + ":" +
                        (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  options.unset_env = {"_last", "NO_COLOR"};
  options.timeout_seconds = 120;
  return RunTool("/bin/bash", {"-c", "exec 2>&1\n" + commands}, options);
}

void RunTranscript(const Block& block) {
  TreeCopy tree;
  std::string command;
  std::vector<std::string> expected;
  const auto finish = [&] {
    if (command.empty()) return;
    const ToolRun run = Shell(tree, command);
    EXPECT_EQ(run.out, Joined(expected)) << "README line " << block.first_line << ": $ " << command;
  };
  for (const std::string& line : block.lines) {
    if (line.rfind("$ ", 0) == 0) {
      finish();
      command = line.substr(2);
      expected.clear();
    } else {
      EXPECT_FALSE(command.empty() && !line.empty())
          << "README line " << block.first_line << ": output before any command: " << line;
      expected.push_back(line);
    }
  }
  finish();
}

void RunCommands(const Block& block, const Block* output) {
  TreeCopy tree;
  const ToolRun run = Shell(tree, "set -e\n" + Joined(block.lines));
  EXPECT_EQ(run.exit_status, 0) << "README line " << block.first_line << ":\n" << run.out;
  if (output) {
    EXPECT_EQ(run.out, Joined(output->lines))
        << "README line " << block.first_line << " prints the block at line " << output->first_line;
  }
}

// The set-up line builds what the test command has built already, with the
// same commands; its listing runs on that build.
void RunSetUp(const Block& block) {
  ASSERT_EQ(block.lines.size(), 1u);
  std::vector<std::string> steps;
  for (std::size_t at = 0, next; at != std::string::npos;
       at = next == std::string::npos ? next : next + 4) {
    next = block.lines[0].find(" && ", at);
    steps.push_back(block.lines[0].substr(at, next == std::string::npos ? next : next - at));
  }
  ASSERT_EQ(steps.size(), 4u) << block.lines[0];
  std::ifstream script(kSource / "scripts" / "run-tests.sh");
  const std::string test_command{std::istreambuf_iterator<char>(script), {}};
  EXPECT_NE(test_command.find(steps[0]), std::string::npos) << steps[0];
  EXPECT_NE(test_command.find(steps[1] + "\n"), std::string::npos) << steps[1];
  EXPECT_EQ(steps[2].rfind("cmake --build build -j", 0), 0u) << steps[2];
  // The programs alone: the tests are the test command's to build.
  EXPECT_TRUE(steps[2].ends_with(" --target tolvex orbm2tiff")) << steps[2];
  EXPECT_NE(test_command.find("cmake --build build -j\"$jobs\"\n"), std::string::npos);

  TreeCopy tree;
  fs::create_directories(tree.dir / "build" / "cli");
  fs::create_symlink(TOLVEX_BINARY, tree.dir / "build" / "cli" / "tolvex");
  const ToolRun run = Shell(tree, steps[3]);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("  2. LOGO BitMap"), std::string::npos) << run.out;
}

// The examples call the programs by name: the README says how the programs
// the set-up built come onto PATH, and names the directories they are in.
TEST(Readme, SaysWhereTheProgramsOfTheSetUpAre) {
  const std::vector<std::string> lines = ReadLines(kSource / "README.md");
  const std::vector<Block> blocks = FencedBlocks(lines);
  std::size_t first_bare_call = lines.size();
  std::string path_line;
  std::size_t path_line_at = lines.size();
  for (const Block& block : blocks)
    for (const std::string& line : block.lines) {
      if (line.rfind("export PATH=", 0) == 0 && path_line.empty()) {
        path_line = line;
        path_line_at = block.first_line;
      }
      if ((line.rfind("tolvex ", 0) == 0 || line.rfind("$ tolvex ", 0) == 0) &&
          first_bare_call == lines.size())
        first_bare_call = block.first_line;
    }
  ASSERT_FALSE(path_line.empty()) << "no PATH line in the README";
  EXPECT_LT(path_line_at, first_bare_call);
  const fs::path tolvex = TOLVEX_BINARY;
  const fs::path orbm2tiff = ORBM2TIFF_BINARY;
  for (const fs::path& program : {tolvex, orbm2tiff}) {
    const std::string dir = "build/" + program.parent_path().filename().string();
    EXPECT_NE(path_line.find("$PWD/" + dir + ":"), std::string::npos) << dir << ": " << path_line;
  }
}

TEST(Readme, EveryExampleRunsAsWritten) {
  const std::vector<std::string> lines = ReadLines(kSource / "README.md");
  const std::vector<Block> blocks = FencedBlocks(lines);
  std::vector<int> not_run_matches(std::size(kNotRun), 0);
  int examples = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    SCOPED_TRACE("README line " + std::to_string(block.first_line));
    const std::string first = block.lines.empty() ? "" : block.lines[0];
    bool skipped = false;
    for (std::size_t n = 0; n < std::size(kNotRun); ++n)
      if (first.rfind(kNotRun[n].first_line, 0) == 0) {
        ++not_run_matches[n];
        skipped = true;
      }
    const auto output_follows = [&] {
      if (i + 1 >= blocks.size() || !blocks[i + 1].language.empty() || IsTranscript(blocks[i + 1]))
        return false;
      for (std::size_t l = block.last_line; l + 1 < blocks[i + 1].first_line; ++l)
        if (lines[l].find_first_not_of(' ') != std::string::npos) return false;
      return true;
    };
    if (skipped) {
      if (output_follows()) ++i;  // what the block not run printed once
      continue;
    }
    if (first.rfind(kSetUpStart, 0) == 0) {
      RunSetUp(block);
    } else if (IsTranscript(block)) {
      RunTranscript(block);
      ++examples;
    } else if (block.language == "sh") {
      // A plain block right after it (blank lines between) is what it prints.
      const Block* output = output_follows() ? &blocks[++i] : nullptr;
      RunCommands(block, output);
      ++examples;
    } else {
      ADD_FAILURE() << "a block that is no command, transcript or output of the block before it";
    }
  }
  for (std::size_t n = 0; n < std::size(kNotRun); ++n)
    EXPECT_EQ(not_run_matches[n], 1)
        << "blocks starting \"" << kNotRun[n].first_line << "\", not run: " << kNotRun[n].why;
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace tolvex::test
