// The codec's fatal error as the fuzz targets see it: an exception that ends
// the one input, not the process. A fatal error is a correct answer to a
// malformed input; a crash, a sanitizer report or a broken check is not.
#pragma once

#include <string>

namespace tolvex::fuzz {

struct FatalStop {
  std::string message;
};

}  // namespace tolvex::fuzz

namespace tolvex::fuzz {

// A broken check: says what broke on standard error, then stops the fuzzer
// with a crash report and the input kept.
[[noreturn]] void Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvex::fuzz
