// Reading module headers from the bytes they start.
#pragma once

#include <cstdint>
#include <span>

#include "lzh/module_header.h"

namespace tolvex {

enum class HeaderStatus {
  kModule,     // a header was read and checked
  kEnd,        // the end-of-archive mark
  kShort,      // the bytes end inside the header
  kSumError,   // the sum byte does not match
  kMalformed,  // H is too small for its name, the fields lie outside the header
};

// Reads the header that bytes start with; header is filled for kModule, and
// for kSumError when the fields could be read. Besides the level-1 headers the
// codec writes, it takes level-0 headers (CRC right after the name) as other
// archivers make them.
HeaderStatus ReadHeaderBytes(std::span<const std::uint8_t> bytes, ModuleHeader& header);

// The message a failed header read ends with.
const char* HeaderStatusMessage(HeaderStatus status);

}  // namespace tolvex
