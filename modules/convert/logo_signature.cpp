/*
 * Two independent tests of four-byte signatures, one for any printable text and a stricter one for
 * bytes read from a file.
 */
#include "modules/convert/logo_signature.h"

namespace tolvex {
namespace {

bool IsAsciiLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool ValidLogoSignature(std::string_view signature) {
  if (signature.size() != 4) return false;
  for (char c : signature) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

bool IsLogoSignature(std::span<const std::uint8_t> bytes) {
  // The length is tested first, so a shorter span is never indexed.
  return bytes.size() >= 4 && IsAsciiLetter(bytes[0]) && IsAsciiLetter(bytes[1]) &&
         bytes[2] == 'B' && bytes[3] == 'M';
}

}  // namespace tolvex
