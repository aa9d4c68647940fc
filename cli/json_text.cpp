/*
 * Writes each byte as the UTF-8 form of its Latin-1 character.
 */
#include "cli/json_text.h"

namespace tolvex {

std::string Latin1Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      text += c;
    } else {
      // The byte 0xE9 becomes 0xC3 0xA9: top two bits, then low six.
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return text;
}

}  // namespace tolvex
