// Interposed file-system calls for end-to-end tests of how the image is
// replaced, loaded into the real tool with LD_PRELOAD. Set by environment:
//   TOLVEX_SHIM_LOG     file to append one line per call: "fsync file",
//                       "fsync dir", "rename <target's last component>"
//   TOLVEX_SHIM_FAIL    "fsync-file" or "fsync-dir": that call fails (EIO)
//   TOLVEX_SHIM_DAMAGE  a file name: after a rename onto it, its first byte
//                       is flipped (a write that did not hold)
//   TOLVEX_SHIM_MEDDLE  a path: at the first fsync of a file, that file's
//                       first byte is flipped in place (another program
//                       changing the image while the tool runs)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Log(const char* what, const char* detail) {
  const char* path = std::getenv("TOLVEX_SHIM_LOG");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%s%s%s\n", what, detail[0] ? " " : "", detail);
  if (n > 0)
    (void)!write(fd, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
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
  if (Failing(dir ? "fsync-dir" : "fsync-file")) {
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
