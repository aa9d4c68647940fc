#include "image/working_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tolvex {
namespace {

// The copy still to be removed, kept where a signal handler can reach it.
char g_pending_copy[4096] = {};

void RemovePendingCopy() {
  if (g_pending_copy[0] != '\0') unlink(g_pending_copy);
  g_pending_copy[0] = '\0';
}

extern "C" void RemoveCopyOnSignal(int signal_number) {
  if (g_pending_copy[0] != '\0') unlink(g_pending_copy);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void GuardPendingCopy(const std::string& path) {
  static bool registered = false;
  if (!registered) {
    std::atexit(RemovePendingCopy);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, RemoveCopyOnSignal);
    registered = true;
  }
  std::memcpy(g_pending_copy, path.c_str(), path.size() + 1);
}

bool CopyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

std::optional<WorkingCopy> MakeWorkingCopy(const std::string& image_path) {
  std::error_code error;
  // Replace the file a link points to, not the link.
  const std::filesystem::path target = std::filesystem::canonical(image_path, error);
  if (error) return std::nullopt;
  // Built piece by piece: gcc 12 misreads a chain of string + in release builds.
  std::string name(".");
  name.append(target.filename().string());
  name.append(".tolvex-XXXXXX");
  std::string pattern = (target.parent_path() / name).string();
  if (pattern.size() >= sizeof g_pending_copy) return std::nullopt;

  const int source = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return std::nullopt;
  struct stat info {};
  if (fstat(source, &info) != 0) {
    close(source);
    return std::nullopt;
  }
  const int copy = mkstemp(pattern.data());
  if (copy < 0) {
    close(source);
    return std::nullopt;
  }
  GuardPendingCopy(pattern);
  bool ok = CopyBytes(source, copy);
  close(source);
  ok = ok && fchmod(copy, info.st_mode & 07777) == 0;
  if (geteuid() == 0 && fchown(copy, info.st_uid, info.st_gid) != 0) {
    // Ownership is kept where it can be; the bytes and mode are what matter.
  }
  ok = close(copy) == 0 && ok;
  if (!ok) {
    RemovePendingCopy();
    return std::nullopt;
  }
  return WorkingCopy{target.string(), pattern};
}

bool CommitWorkingCopy(WorkingCopy& copy) {
  const int fd = open(copy.copy_path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced || std::rename(copy.copy_path.c_str(), copy.image_path.c_str()) != 0) {
    DiscardWorkingCopy(copy);
    return false;
  }
  g_pending_copy[0] = '\0';
  return true;
}

void DiscardWorkingCopy(WorkingCopy& copy) {
  unlink(copy.copy_path.c_str());
  if (copy.copy_path == g_pending_copy) g_pending_copy[0] = '\0';
}

}  // namespace tolvex
