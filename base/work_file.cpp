#include "base/work_file.h"

#include <cstdio>
#include <utility>

#include "base/signal_cleanup.h"

namespace tolvex {

// A full table of the interrupt path only costs the removal on a signal.
WorkFile::WorkFile(std::string path)
    : path_(std::move(path)), signal_guard_(GuardOnSignal(path_)) {}

WorkFile::~WorkFile() { Remove(); }

WorkFile::WorkFile(WorkFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())),
      signal_guard_(std::exchange(other.signal_guard_, kNoSignalGuard)) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, std::string());
    signal_guard_ = std::exchange(other.signal_guard_, kNoSignalGuard);
  }
  return *this;
}

void WorkFile::Keep() {
  path_.clear();
  ReleaseSignalGuard(signal_guard_);
  signal_guard_ = kNoSignalGuard;
}

void WorkFile::Remove() {
  // A missing file is no error: the work may never have made it.
  if (!path_.empty()) std::remove(path_.c_str());
  Keep();
}

}  // namespace tolvex
