/*
 * Finds the spelling under which a directory holds a file by comparing the last path component
 * with each entry; the directories above it must already be spelled right.
 */
#include "cli/case_blind_name.h"

#include <filesystem>
#include <optional>

#include "base/kinds.h"

namespace tolvex {

std::string CaseBlindMatch(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path wanted(path);
  // symlink_status doesn't follow links, so a dangling link of the exact name counts as found.
  if (fs::exists(fs::symlink_status(wanted, error)) || wanted.filename().empty()) return path;
  const fs::path dir = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  const std::string name = wanted.filename().string();
  std::optional<fs::path> match;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (!WordEquals(it->path().filename().string(), name)) continue;
    if (match) return path;  // more than one: no guess
    // A path given without a directory comes back without one, not as "./name".
    match = wanted.has_parent_path() ? wanted.parent_path() / it->path().filename()
                                     : it->path().filename();
  }
  return match ? match->string() : path;
}

}  // namespace tolvex
