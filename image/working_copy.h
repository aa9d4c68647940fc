// A run changes a copy of the image beside it; the copy replaces the image
// only when the run completes, so a fatal error, a crash or an interrupt
// leaves the image as it was.
#pragma once

#include <optional>
#include <string>

#include "base/signal_cleanup.h"
#include "base/status.h"

namespace tolvex {

// Removes the copy when it goes out of scope (on a fatal error too) and on
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, unless it was committed.
struct WorkingCopy {
  std::string image_path;  // the file the copy replaces (links followed)
  std::string copy_path;   // the copy, in the same directory; empty once gone
  int signal_guard = kNoSignalGuard;

  WorkingCopy() = default;
  ~WorkingCopy();
  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy& operator=(WorkingCopy&& other) noexcept;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
};

// Copies the image, with its permissions, to a new uniquely named file in its
// directory. Nothing when no copy can be made.
std::optional<WorkingCopy> MakeWorkingCopy(const std::string& image_path);

// Puts the finished copy in the image's place: its bytes synced first (a
// failure keeps the old image), then the rename, then the directory synced,
// then the image read back and compared with the copy. The reason of a
// failure says whether the old image stayed.
Status CommitWorkingCopy(WorkingCopy& copy);

// Removes the copy; the image stays as it was.
void DiscardWorkingCopy(WorkingCopy& copy);

}  // namespace tolvex
