#include "disk/image_on_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tolvex {
namespace {

// A run that keeps losing the race for the file another program keeps
// replacing gives up instead of trying for ever.
constexpr int kMaxLockTries = 100;

FileStamp FromStat(const struct stat& info) {
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.mtime_seconds = info.st_mtim.tv_sec;
  stamp.mtime_nanoseconds = info.st_mtim.tv_nsec;
  stamp.mode = info.st_mode;
  stamp.owner = info.st_uid;
  stamp.group = info.st_gid;
  return stamp;
}

bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string Reason() { return std::strerror(errno); }

// Only a name with no file behind it is not found; any other reason an open
// fails for (EIO, EACCES) is said as it is.
LoadFailure OpenFailure() {
  return errno == ENOENT ? LoadFailure::kNotFound : LoadFailure::kUnreadable;
}

// Opening never waits: a FIFO opened for reading would block until a writer
// came, and it is refused right after anyway.
int OpenForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

// Takes the lock; then the name must still lead to the locked file, or the
// lock is on a file another run has already replaced.
Status LockCurrent(LoadedImage& loaded, bool wait) {
  DiskImage& disk = loaded.disk;
  for (int attempt = 0; attempt < kMaxLockTries; ++attempt) {
    int locked;
    do {
      locked = flock(disk.fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      loaded.failure = LoadFailure::kRefused;
      if (errno == EWOULDBLOCK) return Failure("in use by another run of tolvex");
      return Failure("can't be locked: " + Reason());
    }
    struct stat held {
    }, named{};
    if (fstat(disk.fd, &held) != 0) {
      loaded.failure = LoadFailure::kUnreadable;
      return Failure("can't read: " + Reason());
    }
    if (stat(disk.target.c_str(), &named) == 0 && SameFile(FromStat(held), FromStat(named)))
      return Ok();
    close(disk.fd);
    disk.fd = OpenForReading(disk.target);
    if (disk.fd < 0) {
      loaded.failure = OpenFailure();
      return Failure(Reason());
    }
  }
  loaded.failure = LoadFailure::kRefused;
  return Failure("changed by another program while tolvex ran");
}

Status ReadWhole(LoadedImage& loaded) {
  DiskImage& disk = loaded.disk;
  struct stat info {};
  if (fstat(disk.fd, &info) != 0) {
    loaded.failure = LoadFailure::kUnreadable;
    return Failure("can't read: " + Reason());
  }
  if (!S_ISREG(info.st_mode)) {
    loaded.failure = LoadFailure::kRefused;
    return Failure("not a regular file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageBytes) {
    loaded.failure = LoadFailure::kRefused;
    return Failure("larger than 16 MB, which no image of this family is");
  }
  disk.stamp = FromStat(info);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        pread(disk.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      loaded.failure = LoadFailure::kUnreadable;
      return Failure("can't read: " + Reason());
    }
    if (got == 0) break;  // shorter now than it was a moment ago
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  loaded.image = ImageInMemory(std::move(bytes), disk.path);
  return Ok();
}

}  // namespace

DiskImage::~DiskImage() {
  if (fd >= 0) close(fd);  // the lock goes with it
}

DiskImage::DiskImage(DiskImage&& other) noexcept
    : path(std::move(other.path)),
      target(std::move(other.target)),
      fd(std::exchange(other.fd, -1)),
      stamp(other.stamp),
      writable(other.writable) {}

DiskImage& DiskImage::operator=(DiskImage&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) close(fd);
    path = std::move(other.path);
    target = std::move(other.target);
    fd = std::exchange(other.fd, -1);
    stamp = other.stamp;
    writable = other.writable;
  }
  return *this;
}

std::optional<ImageBytes> ReadImageFile(const std::string& path, std::string& problem) {
  LoadedImage loaded = LoadImage(path, ImageUse::kRead, true);
  if (loaded.failure != LoadFailure::kNone) {
    problem = loaded.problem;
    return std::nullopt;
  }
  return std::move(loaded.image);
}

std::optional<ImageBytes> OpenImageForReading(const std::string& path) {
  std::string problem;
  return ReadImageFile(path, problem);
}

bool Unchanged(const FileStamp& then, const FileStamp& now) {
  return SameFile(then, now) && then.size == now.size && then.mtime_seconds == now.mtime_seconds &&
         then.mtime_nanoseconds == now.mtime_nanoseconds;
}

Status StampOf(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Failure(Reason());
  stamp = FromStat(info);
  return Ok();
}

LoadedImage LoadImage(const std::string& path, ImageUse use, bool wait) {
  LoadedImage loaded;
  DiskImage& disk = loaded.disk;
  disk.path = path;
  disk.target = path;
  if (use == ImageUse::kChange) {
    // The commit replaces the file a link points to, not the link.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (!error) disk.target = target.string();
  }
  disk.fd = OpenForReading(disk.target);
  if (disk.fd < 0) {
    loaded.failure = OpenFailure();
    loaded.problem = Reason();
    return loaded;
  }
  Status status = Ok();
  if (use == ImageUse::kChange) {
    // Only a plain file is locked: a lock on a device or FIFO means nothing.
    struct stat info {};
    if (fstat(disk.fd, &info) == 0 && S_ISREG(info.st_mode)) status = LockCurrent(loaded, wait);
  }
  if (status) status = ReadWhole(loaded);
  if (!status) {
    loaded.problem = status.reason;
    return loaded;
  }
  // A file without write permission is read-only to its owner's intent, even
  // for root, whom the system would let replace it.
  if (use == ImageUse::kChange)
    disk.writable = (disk.stamp.mode & 0222) != 0 &&
                    faccessat(AT_FDCWD, disk.target.c_str(), W_OK, AT_EACCESS) == 0;
  return loaded;
}

}  // namespace tolvex
