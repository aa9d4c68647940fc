/*
 * Wraps stdio calls so that a failure leaves through FatalError with the stream's name and the
 * errno text, and callers need no error checks of their own. Each wrapper clears errno first, so a
 * reason left by an earlier call is not reported; if errno is still 0 afterwards, EIO stands in.
 * The name is looked up from the descriptor, so the stream must still be open.
 */
#include "base/checked_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/fatal_error.h"

namespace tolvex {

std::string StreamName(std::FILE* stream) {
  const int fd = stream != nullptr ? fileno(stream) : -1;
  if (fd < 0) return "a file";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return "a file";
  std::string name(target, static_cast<std::size_t>(n));
  std::error_code error;
  // The closing slash limits the match to whole directories: under /work, /work/a.rom becomes
  // a.rom but /workshop/a.rom stays as it is.
  const std::string here = std::filesystem::current_path(error).string() + "/";
  if (!error && name.compare(0, here.size(), here) == 0) name.erase(0, here.size());
  return name;
}

void StopOnIoError(std::FILE* stream, const char* doing, int error) {
  FatalError(std::string("Can't ") + doing + " " + StreamName(stream) + ": " +
             std::strerror(error != 0 ? error : EIO));
}

std::size_t ReadOrStop(void* buffer, std::size_t count, std::FILE* stream) {
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, count, stream);
  if (got < count && std::ferror(stream) != 0) StopOnIoError(stream, "read", errno);
  return got;
}

int GetOrStop(std::FILE* stream) {
  errno = 0;
  const int c = std::fgetc(stream);
  if (c == EOF && std::ferror(stream) != 0) StopOnIoError(stream, "read", errno);
  return c;
}

void WriteOrStop(const void* bytes, std::size_t count, std::FILE* stream) {
  if (count == 0) return;
  errno = 0;
  if (std::fwrite(bytes, 1, count, stream) != count) StopOnIoError(stream, "write", errno);
}

void SeekOrStop(std::FILE* stream, long long offset, int whence) {
  errno = 0;
  if (fseeko(stream, static_cast<off_t>(offset), whence) != 0)
    StopOnIoError(stream, "seek in", errno);
}

void FlushOrStop(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0) StopOnIoError(stream, "write", errno);
}

void CloseOrStop(std::FILE* stream) {
  // Taken before fclose, after which the stream and its descriptor can't be asked.
  const std::string name = StreamName(stream);
  errno = 0;
  // Catches a write that failed earlier, even when fclose itself succeeds.
  const bool failed = std::ferror(stream) != 0;
  if (std::fclose(stream) != 0 || failed)
    FatalError("Can't write " + name + ": " + std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace tolvex
