// Interposed file-system calls for end-to-end tests of how the image is
// replaced, loaded into the real tool with LD_PRELOAD. Set by environment:
//   TOLVEX_SHIM_LOG     file to append one line per call: "fsync file",
//                       "fsync dir", "rename <target's last component>"
//   TOLVEX_SHIM_FAIL    "fsync-file" or "fsync-dir": that call fails (EIO);
//                       "readdir": the second directory read of the run
//                       fails (EIO), as a failing disk makes it
//   TOLVEX_SHIM_FILE_SYNC_FAILS_AT  N: the N-th sync of a file (from 1,
//                       counted over every thread) fails (EIO)
//   TOLVEX_SHIM_SYNC_PAUSE  a path: the first sync of a file makes it (so a
//                       test knows files wait to be placed), then waits 20 s
//   TOLVEX_SHIM_DAMAGE  a file name: after a rename onto it, its first byte
//                       is flipped (a write that did not hold)
//   TOLVEX_SHIM_IO_LOG  file to append one line per read or write of a
//                       regular file: "read NAME" or "write NAME"
//   TOLVEX_SHIM_EIO_AT  N: the N-th such read or write (from 1) fails, EIO
//   TOLVEX_SHIM_FULL    a file name (a trailing * matches any ending): every
//                       write to a file of that name fails, ENOSPC (a full
//                       disk)
//   TOLVEX_SHIM_MEDDLE  a path: at the first fsync of a file, that file's
//                       first byte is flipped in place (another program
//                       changing the image while the tool runs)
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

void Log(const char* what, const char* detail) {
  const char* path = std::getenv("TOLVEX_SHIM_LOG");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%s%s%s\n", what, detail[0] ? " " : "", detail);
  if (n > 0)
    (void)syscall(SYS_write, fd, line,
                  static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  close(fd);
}

bool Failing(const char* which) {
  const char* fail = std::getenv("TOLVEX_SHIM_FAIL");
  return fail != nullptr && std::strcmp(fail, which) == 0;
}

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void Damage(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  unsigned char b = 0;
  if (pread(fd, &b, 1, 0) == 1) {
    b ^= 0xFF;
    (void)!pwrite(fd, &b, 1, 0);
  }
  close(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  const bool dir = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  Log(dir ? "fsync dir" : "fsync file", "");
  static bool meddled = false;
  const char* meddle = std::getenv("TOLVEX_SHIM_MEDDLE");
  if (!dir && meddle != nullptr && !meddled) {
    meddled = true;
    Damage(meddle);
  }
  static std::atomic<bool> paused{false};
  const char* pause = std::getenv("TOLVEX_SHIM_SYNC_PAUSE");
  if (!dir && pause != nullptr && !paused.exchange(true)) {
    const int made = open(pause, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) close(made);
    timespec rest{20, 0};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  static std::atomic<long> file_syncs{0};
  const char* fail_at = std::getenv("TOLVEX_SHIM_FILE_SYNC_FAILS_AT");
  const bool counted_failure = !dir && fail_at != nullptr && std::atol(fail_at) == ++file_syncs;
  if (counted_failure || Failing(dir ? "fsync-dir" : "fsync-file")) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  Log("rename", LastComponent(to));
  const char* damage = std::getenv("TOLVEX_SHIM_DAMAGE");
  if (result == 0 && damage != nullptr && std::strcmp(LastComponent(to), damage) == 0) Damage(to);
  return result;
}

namespace {

// The shim's own writes to its log go straight to the kernel.
void RawLog(const char* path, const char* line, std::size_t n) {
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd < 0) return;
  (void)syscall(SYS_write, fd, line, n);
  (void)syscall(SYS_close, fd);
}

std::string_view FileNameOf(int fd, char (&buffer)[4096]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return LastComponent(buffer);
}

// Whether this read or write of fd fails, and with which error; counts and
// logs the reads and writes of regular files.
int InjectedError(int fd, const char* what) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  static long count = 0;
  ++count;
  char buffer[4096];
  const std::string_view name = FileNameOf(fd, buffer);
  if (const char* log = std::getenv("TOLVEX_SHIM_IO_LOG")) {
    char line[4200];
    const int n =
        std::snprintf(line, sizeof line, "%s %.*s\n", what, int(name.size()), name.data());
    if (n > 0) RawLog(log, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  }
  if (const char* at = std::getenv("TOLVEX_SHIM_EIO_AT"); at != nullptr && std::atol(at) == count)
    return EIO;
  const char* full = std::getenv("TOLVEX_SHIM_FULL");
  if (full != nullptr && std::strcmp(what, "write") == 0) {
    const std::string_view pattern(full);
    const bool prefix = !pattern.empty() && pattern.back() == '*';
    const std::string_view wanted = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
    if (prefix ? name.substr(0, wanted.size()) == wanted : name == wanted) return ENOSPC;
  }
  return 0;
}

// What glibc's stdio keeps as the stream's error flag.
constexpr int kStreamErrorSeen = 0x20;

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
  static const auto real = Real<ssize_t (*)(int, void*, std::size_t)>("read");
  if (const int error = InjectedError(fd, "read")) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
  static const auto real = Real<ssize_t (*)(int, const void*, std::size_t)>("write");
  if (const int error = InjectedError(fd, "write")) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t at) {
  static const auto real = Real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  if (const int error = InjectedError(fd, "read")) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count, at);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t at) {
  static const auto real = Real<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
  if (const int error = InjectedError(fd, "write")) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count, at);
}

// stdio reads and writes the kernel through calls of its own, so its entry
// points fail here, the stream's error flag set as a failed read sets it.
extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t n, std::FILE* stream) {
  static const auto real =
      Real<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
  if (const int error = InjectedError(fileno(stream), "read")) {
    stream->_flags |= kStreamErrorSeen;
    errno = error;
    return 0;
  }
  return real(buffer, size, n, stream);
}

extern "C" std::size_t fwrite(const void* buffer, std::size_t size, std::size_t n,
                              std::FILE* stream) {
  static const auto real =
      Real<std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*)>("fwrite");
  if (const int error = InjectedError(fileno(stream), "write")) {
    stream->_flags |= kStreamErrorSeen;
    errno = error;
    return 0;
  }
  return real(buffer, size, n, stream);
}

extern "C" int fgetc(std::FILE* stream) {
  static const auto real = Real<int (*)(std::FILE*)>("fgetc");
  if (const int error = InjectedError(fileno(stream), "read")) {
    stream->_flags |= kStreamErrorSeen;
    errno = error;
    return EOF;
  }
  return real(stream);
}

extern "C" int fputc(int c, std::FILE* stream) {
  static const auto real = Real<int (*)(int, std::FILE*)>("fputc");
  if (const int error = InjectedError(fileno(stream), "write")) {
    stream->_flags |= kStreamErrorSeen;
    errno = error;
    return EOF;
  }
  return real(c, stream);
}

namespace {

// Counted over readdir and readdir64 together: the library may use either.
bool DirectoryReadFails() {
  static int reads = 0;
  return Failing("readdir") && ++reads == 2;
}

}  // namespace

extern "C" struct dirent* readdir(DIR* dir) {
  using Real = struct dirent* (*)(DIR*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readdir"));
  if (DirectoryReadFails()) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}

extern "C" struct dirent64* readdir64(DIR* dir) {
  using Real = struct dirent64* (*)(DIR*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readdir64"));
  if (DirectoryReadFails()) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}
