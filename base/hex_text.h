// Numbers as upper-case hexadecimal text, zero-padded to at least digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolvex {

inline std::string HexDigits(std::uint64_t value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tolvex
