// One private scratch directory per fuzz process, and a file layer that sends
// every relative path the code under test opens, creates, renames or removes
// into it. The tool keeps its work files under fixed names in the current
// directory; with this layer a target runs it without changing directory and
// without touching the directory the fuzzer was started in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvex::fuzz {

// The scratch directory (absolute), made on first use under $TMPDIR (or
// /tmp) and removed at exit.
const std::string& ScratchDir();

// Absolute path of name inside the scratch directory.
std::string ScratchPath(const std::string& name);

// While a scope is open, relative paths resolve inside the scratch
// directory. Closing it empties the directory so that no input sees the
// files of the one before.
struct ScratchScope {
  ScratchScope();
  ~ScratchScope();
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;
};

// The names in the scratch directory.
std::vector<std::string> ScratchEntries();

// Whole-file helpers on absolute paths (also outside a scope).
bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path, bool* found = nullptr);
// Into a buffer kept by the caller; false when the file cannot be read.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Sends the tool's console and standard output to /dev/null: the fuzzer
// reports on standard error.
void SilenceOutput();

}  // namespace tolvex::fuzz
