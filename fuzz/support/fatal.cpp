// The targets link with --wrap for the codec's fatal error, which ends the
// program in the tool: here it throws instead, after the same clean-up.
#include "fuzz/support/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "lzh/temp_archive.h"

namespace tolvex::fuzz {
[[noreturn]] void ThrowFatal(std::string_view message) {
  CleanUpTempArchive();
  throw FatalStop{std::string(message)};
}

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

// tolvex::FatalError(std::string_view)
extern "C" [[noreturn]] void
__wrap__ZN6tolvex10FatalErrorESt17basic_string_viewIcSt11char_traitsIcEE(std::string_view message) {
  tolvex::fuzz::ThrowFatal(message);
}
