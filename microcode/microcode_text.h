// The text form of microcode update packages: 32-bit words written as
// "0x0000000A", separated by commas and blanks, with comments from "/*" to
// "*/" and from ";" to the end of the line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tolvex {

struct UpdateText {
  std::vector<std::uint8_t> bytes;  // the words, little-endian, in order
  Status status;                    // a refused text: why
};

UpdateText ParseUpdateText(std::string_view text);

// True when the bytes are text: printable ASCII, tabs and line ends only.
// A binary update never is (its header version word holds zero bytes).
bool LooksLikeText(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
