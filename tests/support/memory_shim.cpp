// Memory that runs out after the image took its place, for end-to-end tests
// of the real tool, loaded into it with LD_PRELOAD (release builds only: it
// replaces the allocator's entry points, which a sanitizer build owns).
//   TOLVEX_SHIM_NO_MEMORY_AFTER  "NAME:N": once a rename onto a file named
//                                NAME succeeds, N more allocations succeed
//                                and every one after them fails (ENOMEM)
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t n, std::size_t size);
extern "C" void* __libc_realloc(void* old, std::size_t size);

namespace {

// Allocations left since the rename; negative: no limit yet.
long g_allocations_left = -1;

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void StarveAfterRename(const char* to) {
  const char* starve = std::getenv("TOLVEX_SHIM_NO_MEMORY_AFTER");
  if (starve == nullptr) return;
  const char* colon = std::strrchr(starve, ':');
  if (colon == nullptr) return;
  const std::string_view name(starve, static_cast<std::size_t>(colon - starve));
  if (name == LastComponent(to)) g_allocations_left = std::atol(colon + 1);
}

// Whether this allocation fails: the ones spared after the rename are spent.
bool Starved() {
  if (g_allocations_left < 0) return false;
  if (g_allocations_left == 0) {
    errno = ENOMEM;
    return true;
  }
  --g_allocations_left;
  return false;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  if (result == 0) StarveAfterRename(to);
  return result;
}

extern "C" void* malloc(std::size_t size) { return Starved() ? nullptr : __libc_malloc(size); }

extern "C" void* calloc(std::size_t n, std::size_t size) {
  return Starved() ? nullptr : __libc_calloc(n, size);
}

extern "C" void* realloc(void* old, std::size_t size) {
  return Starved() ? nullptr : __libc_realloc(old, size);
}
