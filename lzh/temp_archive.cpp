#include "lzh/temp_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tolvex {
namespace {

struct TempArchive {
  std::FILE* stream = nullptr;
  std::string name;  // empty when no file is registered
};

TempArchive& Registered() {
  static TempArchive temp;
  return temp;
}

void AtExitCleanUp() { CleanUpTempArchive(); }

void EnsureCleanUpRegistered() {
  static bool registered = false;
  if (!registered) registered = std::atexit(AtExitCleanUp) == 0;
}

}  // namespace

std::FILE* CreateTempArchive() {
  EnsureCleanUpRegistered();
  CleanUpTempArchive();
  char pattern[] = "lzhXXXXXX";  // relative: the current directory
  const int fd = mkstemp(pattern);
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; the archive it becomes is an ordinary
  // work file, so give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) {
    // Not fatal: the archive is still usable by its owner.
  }
  std::FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    close(fd);
    unlink(pattern);
    return nullptr;
  }
  TempArchive& temp = Registered();
  temp.stream = stream;
  temp.name = pattern;
  return stream;
}

const std::string& TempArchiveName() { return Registered().name; }

bool CloseTempArchive() {
  TempArchive& temp = Registered();
  if (temp.stream == nullptr) return true;
  const bool ok = std::fclose(temp.stream) == 0;
  temp.stream = nullptr;
  return ok;
}

void TempArchiveRenamed() {
  TempArchive& temp = Registered();
  temp.stream = nullptr;
  temp.name.clear();
}

void CleanUpTempArchive() {
  TempArchive& temp = Registered();
  if (temp.stream != nullptr) {
    std::fclose(temp.stream);
    temp.stream = nullptr;
  }
  if (!temp.name.empty()) {
    unlink(temp.name.c_str());
    temp.name.clear();
  }
}

}  // namespace tolvex
