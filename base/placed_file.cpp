#include "base/placed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/new_file.h"
#include "base/signal_cleanup.h"

namespace tolvex {
namespace {

constexpr std::size_t kCopyPiece = 65536;

std::string DirectoryOf(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path; "." keeps the temporary file in the current directory,
  // where the target will stand.
  return dir.empty() ? "." : dir;
}

mode_t UserMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666 &
  // ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PlacedFile::PlacedFile(std::string target, std::optional<unsigned> mode)
    : target_(std::move(target)), signal_guard_(kNoSignalGuard) {
  status_ = CheckReplaceable(target_);
  if (!status_) return;
  const std::string name = std::filesystem::path(target_).filename().string();
  std::string pattern = DirectoryOf(target_) + "/." + name + ".tolvex-XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    status_ = Failure(IoFailure("Can't create a file beside", target_, errno));
    return;
  }
  temp_ = pattern;
  signal_guard_ = GuardOnSignal(temp_);
  if (fchmod(fd_, mode ? static_cast<mode_t>(*mode & 07777) : UserMode()) != 0)
    status_ = Failure(IoFailure("Can't write", temp_, errno));
}

PlacedFile::~PlacedFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
  ReleaseSignalGuard(signal_guard_);
}

Status PlacedFile::Fail(Status why) {
  if (status_) status_ = std::move(why);
  return status_;
}

Status PlacedFile::Write(std::span<const std::uint8_t> bytes) {
  if (!status_) return status_;
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // A write that gives 0 sets no errno, so ENOSPC stands in as the reason.
    if (put <= 0) return Fail(Failure(IoFailure("Can't write", target_, put < 0 ? errno : ENOSPC)));
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return status_;
}

Status PlacedFile::WriteCopyOf(const std::string& path) {
  if (!status_) return status_;
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(Failure(IoFailure("Can't open", path, errno)));
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    const ssize_t got = read(in, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status_ = Failure(IoFailure("Can't read", path, errno));
      break;
    }
    // Write() has already stored its failure in status_; leaving the loop is enough, and the input
    // still gets closed.
    if (got == 0 || !Write(std::span(piece.data(), static_cast<std::size_t>(got)))) break;
  }
  if (close(in) != 0 && status_) status_ = Failure(IoFailure("Can't read", path, errno));
  return status_;
}

Status PlacedFile::Place() {
  if (Status synced = Sync(); !synced) return synced;
  if (Status named = Rename(); !named) return named;
  if (Status synced = SyncDirectoryOf(target_); !synced) return Fail(synced);
  return status_;
}

void PlacedFile::StartSync() {
#ifdef __linux__
  // Only a hint: Sync reports what did not reach the disk.
  if (status_) (void)sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Status PlacedFile::Sync() {
  if (!status_) return status_;
  if (fsync(fd_) != 0) return Fail(Failure(IoFailure("Can't write", target_, errno)));
  return status_;
}

Status PlacedFile::Rename() {
  if (!status_) return status_;
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return Fail(Failure(IoFailure("Can't write", target_, errno)));
  // What stands at the target may have changed since the temporary was made.
  if (Status replaceable = CheckReplaceable(target_); !replaceable) return Fail(replaceable);
  if (rename(temp_.c_str(), target_.c_str()) != 0)
    return Fail(Failure(IoFailure("Can't write", target_, errno)));
  temp_.clear();
  ReleaseSignalGuard(signal_guard_);
  signal_guard_ = kNoSignalGuard;
  return status_;
}

Status SyncDirectoryOf(const std::string& target) {
  const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dir >= 0 && fsync(dir) == 0;
  const int error = errno;
  if (dir >= 0) close(dir);
  if (!synced) return Failure(IoFailure("Can't sync the directory of", target, error));
  return Ok();
}

Status PlaceFile(const std::string& target, std::span<const std::uint8_t> bytes,
                 std::optional<unsigned> mode) {
  PlacedFile file(target, mode);
  if (Status written = file.Write(bytes); !written) return written;
  return file.Place();
}

}  // namespace tolvex
