#include "disk/working_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tolvex {
namespace {

constexpr std::string_view kCopySuffix = ".tolvex-";
constexpr std::size_t kUniquePartLength = 6;  // mkstemp's XXXXXX

// The copies of an image are named ".NAME.tolvex-" and six characters.
std::string CopyPrefix(const std::filesystem::path& target) {
  // Built piece by piece: gcc 12 misreads a chain of string + in release builds.
  std::string name(".");
  name.append(target.filename().string());
  name.append(kCopySuffix);
  return name;
}

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "short write"; }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Whether the file holds exactly bytes: nothing when it cannot be read. Read
// piece by piece into a buffer of its own, so that the check after the
// commit needs no memory the run might no longer get.
std::optional<bool> ReadsBackAs(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<std::uint8_t, 1 << 15> piece;
  std::size_t at = 0;
  bool same = true;
  for (;;) {
    const ssize_t got = read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
    if (got == 0) break;
    const std::size_t n = static_cast<std::size_t>(got);
    same = same && n <= bytes.size() - at &&
           std::equal(piece.begin(), piece.begin() + got, bytes.begin() + at);
    at = std::min(bytes.size(), at + n);
    if (!same) break;
  }
  close(fd);
  return same && at == bytes.size();
}

// The rename is only durable once the directory that holds it is on disk.
bool SyncDirectoryOf(const std::string& path) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return synced;
}

void CloseCopy(WorkingCopy& copy) {
  if (copy.fd >= 0) close(copy.fd);
  copy.fd = -1;
}

}  // namespace

std::optional<WorkingCopy> MakeWorkingCopy(const DiskImage& image) {
  const std::filesystem::path target(image.target);
  std::string pattern =
      (target.parent_path() / (CopyPrefix(target) + std::string(kUniquePartLength, 'X'))).string();
  WorkingCopy working;
  working.image_path = image.target;
  // An interrupt between the creation and the registration would leave the
  // copy behind.
  SignalsHeld held;
  working.fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (working.fd < 0) return std::nullopt;
  working.copy_path = pattern;
  working.signal_guard = GuardOnSignal(pattern);
  if (working.signal_guard == kNoSignalGuard) return std::nullopt;  // removed with `working`
  // Locked like the image: once renamed it is the image, and a run that
  // opens it then waits until this one has read it back.
  if (flock(working.fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return working;
}

StaleCopies RemoveStaleCopies(const DiskImage& image, const WorkingCopy& keep) {
  const std::filesystem::path target(image.target);
  const std::string prefix = CopyPrefix(target);
  const std::string own = std::filesystem::path(keep.copy_path).filename().string();
  StaleCopies stale;
  std::error_code error;
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Stepped with an error code: a directory that fails to read part-way
  // (EIO) must not stop the run, which needs none of this.
  std::filesystem::directory_iterator it(dir, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kUniquePartLength || !name.starts_with(prefix) ||
        name == own)
      continue;
    // Only a file a run of this tool could have left: never a link or a folder.
    std::error_code kind_error;
    if (!entry.is_regular_file(kind_error) || entry.is_symlink(kind_error)) continue;
    if (unlink(entry.path().c_str()) == 0) stale.removed.push_back(name);
  }
  if (error) stale.problem = dir.string() + " could not be read: " + error.message();
  std::sort(stale.removed.begin(), stale.removed.end());
  return stale;
}

WorkingCopy::~WorkingCopy() { DiscardWorkingCopy(*this); }

WorkingCopy::WorkingCopy(WorkingCopy&& other) noexcept
    : image_path(std::move(other.image_path)),
      copy_path(std::exchange(other.copy_path, std::string())),
      fd(std::exchange(other.fd, -1)),
      signal_guard(std::exchange(other.signal_guard, kNoSignalGuard)),
      renamed(other.renamed) {}

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& other) noexcept {
  if (this != &other) {
    DiscardWorkingCopy(*this);
    image_path = std::move(other.image_path);
    copy_path = std::exchange(other.copy_path, std::string());
    fd = std::exchange(other.fd, -1);
    signal_guard = std::exchange(other.signal_guard, kNoSignalGuard);
    renamed = other.renamed;
  }
  return *this;
}

Status CommitWorkingCopy(WorkingCopy& copy, const DiskImage& image,
                         std::span<const std::uint8_t> bytes) {
  // The copy's bytes reach the disk before its name does, so a crash leaves
  // either the old image or the whole new one under the image's name.
  errno = 0;
  bool ok = copy.fd >= 0 && WriteAll(copy.fd, bytes);
  ok = ok && fchmod(copy.fd, image.stamp.mode & 07777) == 0;
  if (ok && geteuid() == 0 && fchown(copy.fd, image.stamp.owner, image.stamp.group) != 0) {
    // Ownership is kept where it can be; the bytes and mode are what matter.
  }
  ok = ok && fsync(copy.fd) == 0;
  if (!ok) {
    const std::string why = Reason(errno);
    DiscardWorkingCopy(copy);
    return Failure("the changed copy could not be put on disk (" + why +
                   "); the image is unchanged");
  }
  // A program that ignores the lock may have written to or replaced the
  // image meanwhile; its change is not overwritten.
  FileStamp now;
  if (!StampOf(copy.image_path, now) || !Unchanged(image.stamp, now)) {
    DiscardWorkingCopy(copy);
    return Failure("changed by another program while tolvex ran; the image is as that left it");
  }
  if (std::rename(copy.copy_path.c_str(), copy.image_path.c_str()) != 0) {
    const std::string why = Reason(errno);
    DiscardWorkingCopy(copy);
    return Failure("the changed copy could not take its place (" + why +
                   "); the image is unchanged");
  }
  copy.renamed = true;
  copy.copy_path.clear();
  ReleaseSignalGuard(copy.signal_guard);
  copy.signal_guard = kNoSignalGuard;
  if (!SyncDirectoryOf(copy.image_path)) {
    const std::string why = Reason(errno);
    CloseCopy(copy);
    return Failure("its directory could not be put on disk (" + why +
                   "); the new image may not last");
  }
  // Verify after write: the image as it reads back now is what was written.
  const std::optional<bool> reads_back = ReadsBackAs(copy.image_path, bytes);
  const int error = errno;
  CloseCopy(copy);  // the lock of the new image goes with it
  if (!reads_back)
    return Failure("the new image is in its place but could not be read back (" + Reason(error) +
                   ")");
  if (!*reads_back) return Failure("it does not read back as written");
  return Ok();
}

void DiscardWorkingCopy(WorkingCopy& copy) {
  CloseCopy(copy);
  if (!copy.copy_path.empty()) unlink(copy.copy_path.c_str());
  copy.copy_path.clear();
  ReleaseSignalGuard(copy.signal_guard);
  copy.signal_guard = kNoSignalGuard;
}

}  // namespace tolvex
