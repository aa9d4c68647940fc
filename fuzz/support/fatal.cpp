/*
 * Writes one marked line to standard error and ends the process, either for a failed check or from
 * the terminate handler.
 */
#include "fuzz/support/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace tolvex::fuzz {

void Fault(const char* format, ...) {
  // "ERROR:" makes a fork-mode campaign show the line in its own log.
  std::fprintf(stderr, "==fuzz check== ERROR: ");
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  __builtin_trap();
}

void ReportUncaughtExceptions() {
  std::set_terminate([] {
    // Null when std::terminate was called with no exception in flight.
    const std::exception_ptr current = std::current_exception();
    try {
      // Rethrowing gives the handlers below the exception's type and text.
      if (current) std::rethrow_exception(current);
      std::fprintf(stderr, "==fuzz check== ERROR: terminate without an exception\n");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "==fuzz check== ERROR: uncaught %s: %s\n", typeid(e).name(), e.what());
    } catch (...) {
      std::fprintf(stderr, "==fuzz check== ERROR: uncaught exception of unknown type\n");
    }
    std::fflush(stderr);
    // A terminate handler must not return.
    std::abort();
  });
}

}  // namespace tolvex::fuzz
