#include "lzh/temp_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/new_file.h"
#include "base/signal_cleanup.h"

namespace tolvex {

TempArchive::TempArchive() : signal_guard_(kNoSignalGuard) {
  char pattern[] = "lzhXXXXXX";  // relative: the current directory
  int fd;
  {
    // An interrupt between the creation and the registration would leave
    // the archive behind.
    SignalsHeld held;
    fd = mkstemp(pattern);
    if (fd < 0) return;
    signal_guard_ = GuardOnSignal(pattern);
  }
  // mkstemp makes the file private; the archive it becomes is an ordinary
  // work file, so give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) {
    // Not fatal: the archive is still usable by its owner.
  }
  name_ = pattern;
  stream_ = fdopen(fd, "w+b");
  if (stream_ == nullptr) close(fd);
}

TempArchive::~TempArchive() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!name_.empty()) unlink(name_.c_str());
  ReleaseSignalGuard(signal_guard_);
}

Status TempArchive::Close() {
  if (stream_ == nullptr) return Ok();
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return closed ? Ok() : Failure("Can't write " + name_);
}

Status TempArchive::MoveTo(const std::string& path) {
  // A link of that name is replaced, never followed; a directory, FIFO or
  // device is the user's.
  if (Status replaceable = CheckReplaceable(path); !replaceable) return replaceable;
  if (std::rename(name_.c_str(), path.c_str()) != 0)
    return Failure(IoFailure("Can't rename the archive to", path, errno));
  name_.clear();
  ReleaseSignalGuard(signal_guard_);
  signal_guard_ = kNoSignalGuard;
  return Ok();
}

}  // namespace tolvex
