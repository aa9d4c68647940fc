// A changing run's result replaces the image through a copy beside it, made
// when the run starts (so that a run that could not replace the image knows
// before it begins) and filled only at the commit, so a fatal error, a crash
// or an interrupt leaves the image as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/signal_cleanup.h"
#include "base/status.h"
#include "disk/image_on_disk.h"

namespace tolvex {

// Removes the copy when it goes out of scope (on a fatal error too) and on
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, unless it was committed.
struct WorkingCopy {
  std::string image_path;  // the file the copy replaces (links followed)
  std::string copy_path;   // the copy, in the same directory; empty once gone
  int fd = -1;
  int signal_guard = kNoSignalGuard;
  bool renamed = false;  // it has taken the image's place

  WorkingCopy() = default;
  ~WorkingCopy();
  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy& operator=(WorkingCopy&& other) noexcept;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
};

// A new, empty, uniquely named file beside the image. Nothing when none can
// be made there.
std::optional<WorkingCopy> MakeWorkingCopy(const DiskImage& image);

// Hidden copies of this image that an earlier run left behind when it was
// killed, other than `keep`. Removes them and gives their names; a directory
// that cannot be read to its end gives the reason too (what was found up to
// there is removed).
struct StaleCopies {
  std::vector<std::string> removed;
  std::string problem;
};
StaleCopies RemoveStaleCopies(const DiskImage& image, const WorkingCopy& keep);

// Puts bytes in the image's place: written to the copy with the image's
// permissions and synced (a failure keeps the old image), the image checked
// to be still the file that was read, then the rename, the directory synced,
// and the image read back and compared. The reason of a failure says
// whether the old image stayed.
Status CommitWorkingCopy(WorkingCopy& copy, const DiskImage& image,
                         std::span<const std::uint8_t> bytes);

// Removes the copy; the image stays as it was.
void DiscardWorkingCopy(WorkingCopy& copy);

}  // namespace tolvex
