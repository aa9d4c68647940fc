// libtiff's warnings and errors, which fuzzed logos make by the thousand, go
// nowhere: the targets check the TIFF themselves.
#pragma once

#include <tiffio.h>

#include <cstdarg>

namespace tolvex::fuzz {

inline void QuietTiff() {
  static const bool quiet = [] {
    const auto silent = [](const char*, const char*, va_list) {};
    TIFFSetWarningHandler(silent);
    TIFFSetErrorHandler(silent);
    return true;
  }();
  (void)quiet;
}

}  // namespace tolvex::fuzz
