// Runs a real binary of the project in a directory, as a user would, and
// collects what it printed and how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tolvex::test {

struct ToolRun {
  int exit_status = -1;  // -1 when killed by a signal
  std::string out;       // standard output
  std::string err;       // standard error
};

struct ToolOptions {
  std::filesystem::path cwd;               // where it runs
  std::map<std::string, std::string> env;  // added to (or replacing) the inherited environment
  std::vector<std::string> unset_env;      // removed from the environment
  std::string stdin_text;                  // fed to standard input
  std::string argv0;                       // program path as passed; the binary path when empty
  int timeout_seconds = 60;
  // Standard streams (0, 1, 2) the tool starts with closed, as `2>&-` does;
  // what it would have written there is lost.
  std::vector<int> closed_streams;
  // Standard output is a terminal (a pseudo-terminal in raw mode, so the
  // bytes arrive as written); standard error stays a pipe.
  bool terminal_output = false;
  // Sends `signal` once standard output holds `signal_after` (an interrupt
  // while the tool waits); standard input then stays open until the end.
  int signal = 0;
  std::string signal_after;
};

ToolRun RunTool(const std::string& binary, const std::vector<std::string>& args,
                const ToolOptions& options);

inline ToolRun RunTolvex(const std::vector<std::string>& args, const ToolOptions& options) {
  return RunTool(TOLVEX_BINARY, args, options);
}

// The first line of every option words' run.
inline const std::string kTolvexBanner = "TOLVEX V2.15  (C) tolvex developers\n";
// The line after a refused command line.
inline const std::string kTolvexHint = "Try 'tolvex --help' for more information.\n";

// A fresh, empty directory under the system's temporary directory, removed
// when the value goes.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::string> ListDirectory(const std::filesystem::path& dir);  // sorted names

// A run in dir whatever the caller's shell holds: no _last, no NO_COLOR.
ToolOptions PlainRunIn(const ScratchDir& dir);

}  // namespace tolvex::test
