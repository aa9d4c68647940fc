#include "fuzz/support/fatal.h"

#include <cstdarg>
#include <cstdio>

namespace tolvex::fuzz {

void Fault(const char* format, ...) {
  std::fprintf(stderr, "==fuzz check== ");
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace tolvex::fuzz
