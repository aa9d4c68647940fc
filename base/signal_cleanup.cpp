#include "base/signal_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tolvex {
namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kPathMax = 4096;

struct Entry {
  char path[kPathMax] = {};
  volatile std::sig_atomic_t used = 0;  // set only once path is complete
};

Entry g_entries[kSignalGuards];

void UnlinkGuarded() {
  for (Entry& entry : g_entries)
    if (entry.used != 0) unlink(entry.path);
}

extern "C" void RemoveGuardedOnSignal(int signal_number) {
  UnlinkGuarded();
  // Ends the way the signal would have, so the parent sees which one it was:
  // default action, unblocked (it is blocked while its handler runs), raised.
  std::signal(signal_number, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signal_number);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  std::raise(signal_number);
  _exit(128 + signal_number);  // not reached: the default action ends the process
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  for (int s : kGuardedSignals) std::signal(s, RemoveGuardedOnSignal);
  installed = true;
}

}  // namespace

int GuardOnSignal(const std::string& path) {
  if (path.size() >= kPathMax) return kNoSignalGuard;
  InstallHandlers();
  for (int i = 0; i < kSignalGuards; ++i) {
    Entry& entry = g_entries[i];
    if (entry.used != 0) continue;
    std::memcpy(entry.path, path.c_str(), path.size() + 1);
    entry.used = 1;
    return i;
  }
  return kNoSignalGuard;
}

void ReleaseSignalGuard(int entry) {
  if (entry >= 0 && entry < kSignalGuards) g_entries[entry].used = 0;
}

void RemoveGuardedFiles() {
  UnlinkGuarded();
  for (Entry& entry : g_entries) entry.used = 0;
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kGuardedSignals) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tolvex
