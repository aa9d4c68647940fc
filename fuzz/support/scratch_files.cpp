/*
 * Defines the C library's file calls itself, so that calls bound to these names arrive here first.
 * A wrapper passes its path through Mapped, which consults g_redirect and MayWrite, and then
 * forwards to the real function that Real looks up. ScratchScope switches the redirection on and
 * off and empties the directory that ScratchDir made. LLVMFuzzerInitialize has to run before the
 * first input, because it fixes the artifact directory that MayWrite lets through.
 */
#include "fuzz/support/scratch_files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/console.h"
#include "fuzz/support/fatal.h"

namespace tolvex::fuzz {
namespace {

// One flag for the process, not a count: closing a scope ends the redirection even if another
// scope is still open.
bool g_redirect = false;
std::string g_artifact_dir;  // where libFuzzer keeps reproducers (may be written in a scope)

void RemoveScratchDir() {
  g_redirect = false;
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
}

// Empties the directory without leaving it (entries only, not the folder).
void EmptyScratchDir() {
  std::error_code ignored;
  // ScratchEntries has read all the names before the first removal, so the directory does not
  // change while it is being listed.
  for (const std::string& name : ScratchEntries())
    std::filesystem::remove_all(ScratchDir() + "/" + name, ignored);
}

}  // namespace

template <typename F>
F Real(const char* name) {
  // RTLD_NEXT looks past the object this code is in, so a wrapper finds the library's function and
  // not itself.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const std::string& ScratchDir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *new std::string([] {
    // An empty TMPDIR counts as unset; otherwise the directory would land in the root.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tolvex-fuzz-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern is the finished name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("scratch directory");
      std::abort();
    }
    std::atexit(RemoveScratchDir);
    return pattern;
  }());
  return dir;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

std::vector<std::string> ScratchEntries() {
  std::vector<std::string> names;
  DIR* dir = opendir(ScratchDir().c_str());
  // A directory that cannot be opened looks the same to the caller as an empty one.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

ScratchScope::ScratchScope() {
  // Makes the directory before the redirection starts, so a failure to create it stops the run
  // here and not inside a wrapped call.
  ScratchDir();
  g_redirect = true;
}

ScratchScope::~ScratchScope() {
  // Off before the cleanup, so the removals reach the real calls with their paths unchanged.
  g_redirect = false;
  EmptyScratchDir();
}

bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then. Empty input leaves an empty file and gives true.
  return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path, bool* found) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // Tells a file that could not be opened from an empty one, as both give no bytes.
  if (found != nullptr) *found = f != nullptr;
  if (f == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

namespace {

// A crash inside a scope has libFuzzer write its reproducer while relative
// paths still go to the scratch directory (which then goes): its artifact
// prefix is made absolute before libFuzzer reads its flags.
void AbsoluteArtifactPrefix(int* argc, char*** argv) {
  // Static because argv points into these after the function has returned.
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  const std::string flag = "-artifact_prefix=";
  const std::string here = std::filesystem::current_path().string() + "/";
  bool given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (arg.rfind(flag, 0) == 0) {
      given = true;
      // Started in /work, "out/" becomes "/work/out/"; an absolute prefix stays as it is.
      if (arg.size() > flag.size() && arg[flag.size()] != '/')
        arg = flag + here + arg.substr(flag.size());
    }
    texts.push_back(arg);
  }
  if (!given) texts.push_back(flag + here);
  // Keeps the part up to the last slash, since a prefix may end in the start of a file name:
  // "/work/out/run-" gives "/work/out/". With several flags the last one counts.
  for (const std::string& text : texts)
    if (text.rfind(flag, 0) == 0)
      g_artifact_dir = text.substr(flag.size(), text.rfind('/') + 1 - flag.size());
  // Pointers are taken only once texts has stopped growing, as growth can move the strings. The
  // null that ends args is not counted in argc.
  for (std::string& text : texts) args.push_back(text.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = args.data();
}

}  // namespace

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // The size comes from seeking to the end, so the buffer is resized once and its capacity serves
  // again for the next file.
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

void SilenceOutput() {
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) return;
  // The console keeps this stream, so it stays open; stdout is redirected separately below.
  ConsoleUse(null, ConsoleMode{});
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// What the code under test may change outside its scratch directory while
// a scope is open: nothing but devices (and libFuzzer's reproducers, written
// when a crash ends the input).
bool MayWrite(const std::string& path) {
  // The slash at the end keeps out a sibling whose name merely begins like the scratch
  // directory's.
  const std::string scratch = ScratchDir() + "/";
  return path.rfind(scratch, 0) == 0 || path.rfind("/dev/", 0) == 0 ||
         (!g_artifact_dir.empty() && path.rfind(g_artifact_dir, 0) == 0);
}

// A relative path while a scope is open becomes a path in the scratch
// directory; everything else passes unchanged. A change to a file outside
// the scratch directory is a fault of the code under test.
struct Mapped {
  // use points either into text or at the caller's own path, so it is good only while both live. A
  // temporary Mapped lasts until the end of the full expression, which covers the real call.
  Mapped(const char* path, bool writes) {
    if (g_redirect && path != nullptr && path[0] != '/' && path[0] != '\0') {
      text = ScratchDir() + "/" + path;
      use = text.c_str();
      return;
    }
    use = path;
    if (g_redirect && writes && path != nullptr && !MayWrite(path)) {
      // Off before the fault, so that files opened while the crash is reported go where their
      // paths say.
      g_redirect = false;
      Fault("the code under test changes %s, outside its places", path);
    }
  }
  std::string text;
  const char* use;
};

bool ModeWrites(const char* mode) {
  // Plain "r" does not write, but "r+" does.
  return mode != nullptr &&
         (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

bool FlagsWrite(int flags) {
  // O_RDONLY is zero and has no bit to test, so the flags that can change a file are tested
  // instead.
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

}  // namespace tolvex::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tolvex::fuzz::AbsoluteArtifactPrefix(argc, argv);
  tolvex::fuzz::SilenceOutput();
  tolvex::fuzz::ReportUncaughtExceptions();
  return 0;
}

using tolvex::fuzz::Mapped;
using tolvex::fuzz::Real;

extern "C" {

FILE* fopen(const char* path, const char* mode) {
  static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
  return real(Mapped(path, tolvex::fuzz::ModeWrites(mode)).use, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen64");
  return real(Mapped(path, tolvex::fuzz::ModeWrites(mode)).use, mode);
}

static mode_t ModeArgument(int flags, va_list args) {
  // The caller passes a mode only with these flags, and reading an absent argument is undefined.
  // O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so the whole mask is
  // compared.
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
  static const auto real = Real<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return real(Mapped(path, tolvex::fuzz::FlagsWrite(flags)).use, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto real = Real<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return real(Mapped(path, tolvex::fuzz::FlagsWrite(flags)).use, flags, mode);
}

int remove(const char* path) {
  static const auto real = Real<int (*)(const char*)>("remove");
  return real(Mapped(path, true).use);
}

int unlink(const char* path) {
  static const auto real = Real<int (*)(const char*)>("unlink");
  return real(Mapped(path, true).use);
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  // Both names count as writes, since a rename also removes the old one.
  return real(Mapped(from, true).use, Mapped(to, true).use);
}

int access(const char* path, int how) {
  static const auto real = Real<int (*)(const char*, int)>("access");
  // Only a question about the file, so a path outside the scratch directory is let through.
  return real(Mapped(path, false).use, how);
}

int stat(const char* path, struct stat* info) {
  static const auto real = Real<int (*)(const char*, struct stat*)>("stat");
  return real(Mapped(path, false).use, info);
}

int lstat(const char* path, struct stat* info) {
  static const auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  return real(Mapped(path, false).use, info);
}

// The template is filled in place: the caller sees the name it asked for.
static int MakeTemp(const char* real_name, char* pattern) {
  static const auto real_mkstemp = Real<int (*)(char*)>("mkstemp");
  static const auto real_mkstemp64 = Real<int (*)(char*)>("mkstemp64");
  const auto real = std::strcmp(real_name, "mkstemp") == 0 ? real_mkstemp : real_mkstemp64;
  Mapped mapped(pattern, true);
  // The same pointer means the path was not redirected, and the real call can fill the caller's
  // buffer directly.
  if (mapped.use == pattern) return real(pattern);
  const int fd = real(mapped.text.data());
  if (fd >= 0) {
    const std::size_t n = std::strlen(pattern);
    // The mapped path ends in the caller's template at the same length: for "aXXXXXX" the last 7
    // characters go back, without the directory.
    std::memcpy(pattern, mapped.text.data() + mapped.text.size() - n, n);
  }
  return fd;
}

int mkstemp(char* pattern) { return MakeTemp("mkstemp", pattern); }
int mkstemp64(char* pattern) { return MakeTemp("mkstemp64", pattern); }

}  // extern "C"
