/*
 * Parses hexadecimal module IDs and computes a rounded per-mille ratio in 32-bit arithmetic.
 */
#include "lzh/module_id.h"

#include <limits>

namespace tolvex {
namespace {

unsigned HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 0;
}

}  // namespace

// "5000:1" gives module_id 0x5000 and id_offset 1; without a colon the number lands in id_offset.
// Other characters count as digit 0.
ModuleIdValue ParseModuleIdString(std::string_view text) {
  std::uint16_t value = 0;
  ModuleIdValue id;
  for (char c : text) {
    if (c == ':') {
      id.module_id = value;
      value = 0;
    } else {
      value = static_cast<std::uint16_t>(value * 16 + HexDigitValue(c));
    }
  }
  id.id_offset = value;
  return id;
}

std::uint16_t RatioPerMille(std::uint32_t packed, std::uint32_t unpacked) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Scales the quotient by 1000, dividing unpacked where packed would overflow: 1 of 3 gives (1000
  // + 1) / 3 = 333.
  for (int i = 0; i < 3; ++i) {
    if (packed <= kMax / 10)
      packed *= 10;
    else
      unpacked /= 10;
  }
  if (packed > kMax - unpacked / 2) {
    packed /= 2;
    unpacked /= 2;
  }
  if (unpacked == 0) return 0;
  return static_cast<std::uint16_t>((packed + unpacked / 2) / unpacked);
}

}  // namespace tolvex
