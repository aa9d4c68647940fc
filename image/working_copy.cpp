#include "image/working_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/signal_cleanup.h"

namespace tolvex {
namespace {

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

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<char>> ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<char> bytes;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer.data(), buffer.data() + got);
  }
  close(fd);
  return bytes;
}

bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return synced;
}

// The rename is only durable once the directory that holds it is on disk.
bool SyncDirectoryOf(const std::string& path) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return synced;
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
  WorkingCopy working;
  working.image_path = target.string();
  working.copy_path = pattern;
  working.signal_guard = GuardOnSignal(pattern);
  if (working.signal_guard == kNoSignalGuard) {
    // Without the guard an interrupt would leave the copy behind.
    close(source);
    close(copy);
    return std::nullopt;  // the copy goes with `working`
  }
  bool ok = CopyBytes(source, copy);
  close(source);
  ok = ok && fchmod(copy, info.st_mode & 07777) == 0;
  if (geteuid() == 0 && fchown(copy, info.st_uid, info.st_gid) != 0) {
    // Ownership is kept where it can be; the bytes and mode are what matter.
  }
  ok = close(copy) == 0 && ok;
  if (!ok) return std::nullopt;
  return working;
}

WorkingCopy::~WorkingCopy() { DiscardWorkingCopy(*this); }

WorkingCopy::WorkingCopy(WorkingCopy&& other) noexcept
    : image_path(std::move(other.image_path)),
      copy_path(std::exchange(other.copy_path, std::string())),
      signal_guard(std::exchange(other.signal_guard, kNoSignalGuard)) {}

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& other) noexcept {
  if (this != &other) {
    DiscardWorkingCopy(*this);
    image_path = std::move(other.image_path);
    copy_path = std::exchange(other.copy_path, std::string());
    signal_guard = std::exchange(other.signal_guard, kNoSignalGuard);
  }
  return *this;
}

Status CommitWorkingCopy(WorkingCopy& copy) {
  // The copy's bytes reach the disk before its name does, so a crash leaves
  // either the old image or the whole new one under the image's name.
  const std::optional<std::vector<char>> written = ReadWhole(copy.copy_path);
  if (!written || !SyncFile(copy.copy_path)) {
    DiscardWorkingCopy(copy);
    return Failure("the changed copy could not be put on disk; the image is unchanged");
  }
  if (std::rename(copy.copy_path.c_str(), copy.image_path.c_str()) != 0) {
    DiscardWorkingCopy(copy);
    return Failure("the changed copy could not take its place; the image is unchanged");
  }
  copy.copy_path.clear();
  ReleaseSignalGuard(copy.signal_guard);
  copy.signal_guard = kNoSignalGuard;
  if (!SyncDirectoryOf(copy.image_path))
    return Failure("its directory could not be put on disk; the new image may not last");
  // Verify after write: the image as it reads back now is what was written.
  const std::optional<std::vector<char>> read_back = ReadWhole(copy.image_path);
  if (!read_back || *read_back != *written) return Failure("it does not read back as written");
  return Ok();
}

void DiscardWorkingCopy(WorkingCopy& copy) {
  if (!copy.copy_path.empty()) unlink(copy.copy_path.c_str());
  copy.copy_path.clear();
  ReleaseSignalGuard(copy.signal_guard);
  copy.signal_guard = kNoSignalGuard;
}

}  // namespace tolvex
