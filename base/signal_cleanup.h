// The interrupt path: files that SIGINT, SIGTERM, SIGHUP or SIGQUIT must not
// leave behind. Everything else cleans up by scope; a signal handler cannot,
// so the paths wait in a fixed table it can read without allocating.
#pragma once

#include <string>

namespace tolvex {

inline constexpr int kNoSignalGuard = -1;

// Registers path for removal on those signals (installing the handlers on
// first use). Gives the entry to release, or kNoSignalGuard when the table
// is full or the path too long.
int GuardOnSignal(const std::string& path);

// The file is gone or has become permanent: a signal leaves it alone.
void ReleaseSignalGuard(int entry);

}  // namespace tolvex
