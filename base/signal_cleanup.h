// The interrupt path: files that SIGINT, SIGTERM, SIGHUP or SIGQUIT must not
// leave behind. Everything else cleans up by scope; a signal handler cannot,
// so the paths wait in a fixed table it can read without allocating.
#pragma once

#include <csignal>
#include <string>

namespace tolvex {

inline constexpr int kNoSignalGuard = -1;
// How many paths can wait for removal at once.
inline constexpr int kSignalGuards = 24;

// Registers path for removal on those signals (installing the handlers on
// first use). Gives the entry to release, or kNoSignalGuard when the table
// is full or the path too long.
int GuardOnSignal(const std::string& path);

// The file is gone or has become permanent: a signal leaves it alone.
void ReleaseSignalGuard(int entry);

// Removes every registered file now, without allocating: for a run that
// can no longer unwind (no memory left even to raise its error).
void RemoveGuardedFiles();

// Holds back those signals while it lives, so that a file created in its
// scope is registered for removal before an interrupt can strike; a signal
// that came meanwhile arrives when the scope ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace tolvex
