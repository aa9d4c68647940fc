/*
 * Makes a new file at a path in place of the regular file or link that stood there.
 * CheckReplaceable first refuses directories, devices and the like; CreateFileAnew then removes
 * the old name and opens a fresh file, and CreateStreamAnew wraps its descriptor in a stream. Each
 * step reports failure through a Status whose message names the path.
 */
#include "base/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tolvex {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string IoFailure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

Status CheckReplaceable(const std::string& path) {
  struct stat info {};
  // lstat describes a link itself rather than its target; a path where nothing stands yet is free
  // to use.
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Ok();
    return Failure(IoFailure("Can't examine", path, errno));
  }
  if (S_ISLNK(info.st_mode)) {
    // A link that leads nowhere is replaced itself; one that leads to a
    // directory, FIFO or device (/dev/stdout, say) is the user's.
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) return Ok();
    return CheckLinkTargetMode(path, target.st_mode);
  }
  return CheckReplaceableMode(path, info.st_mode);
}

Status CheckReplaceableMode(const std::string& path, unsigned mode) {
  if (S_ISREG(mode) || S_ISLNK(mode)) return Ok();
  return Failure(path + " is " + KindOf(mode) + ", not a file tolvex may replace");
}

Status CheckLinkTargetMode(const std::string& path, unsigned target_mode) {
  // The mode comes from stat, which has already followed the link, so only a regular file passes.
  if (S_ISREG(target_mode)) return Ok();
  return Failure(path + " is a link to " + KindOf(target_mode) + ", not a file tolvex may replace");
}

NewFile CreateFileAnew(const std::string& path, bool readable) {
  NewFile made;
  made.status = CheckReplaceable(path);
  if (!made.status) return made;
  // Removing the name, rather than truncating the file, leaves the old contents to other hard
  // links and open descriptors.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    made.status = Failure(IoFailure("Can't replace", path, errno));
    return made;
  }
  const int access = readable ? O_RDWR : O_WRONLY;
  // O_EXCL makes the open fail if something has taken the name since the unlink.
  made.fd = open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (made.fd < 0) made.status = Failure(IoFailure("Can't create", path, errno));
  return made;
}

std::FILE* CreateStreamAnew(const std::string& path, const char* mode, Status& status) {
  // The access must suit the mode fdopen gets below: "w+b" opens for reading and writing, "wb" for
  // writing only.
  NewFile made = CreateFileAnew(path, std::strchr(mode, '+') != nullptr);
  status = std::move(made.status);
  if (made.fd < 0) return nullptr;
  std::FILE* stream = fdopen(made.fd, mode);
  if (stream == nullptr) {
    // The message is built before close, which may change errno.
    status = Failure(IoFailure("Can't create", path, errno));
    close(made.fd);
  }
  return stream;
}

}  // namespace tolvex
