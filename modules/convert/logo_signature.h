// The 4-byte signature at the start of a LogoBitmap: two ASCII letters
// followed by "BM". A BIOS of the family draws only the signatures its own
// logos carry, so a new logo takes the image's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvex {

inline constexpr std::string_view kDefaultLogoSignature = "ORBM";

// A signature a user may force: exactly four printable ASCII characters
// (20h to 7Eh). Anything else could not be typed back or printed safely.
bool ValidLogoSignature(std::string_view signature);

// A signature read from a file: two ASCII letters (A-Z, a-z) then "BM".
bool IsLogoSignature(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
