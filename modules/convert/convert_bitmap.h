// BMP pictures to the LogoBitmap files the BIOS shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/convert/logo_signature.h"

namespace tolvex {

enum class BitmapMode { kLogo, kEpa };

// A BMP file's bytes (16 or 256 colours; name for the messages) to a
// LogoBitmap that starts with `signature`
// (four bytes; anything else gives "ORBM"). Gives 1 for a 16-colour picture,
// 16 for a 256-colour one, nothing when the picture is refused (after its
// message; logo is then left as it was).
std::optional<unsigned> ConvertBitmap(std::span<const std::uint8_t> bmp, const std::string& name,
                                      std::vector<std::uint8_t>& logo, BitmapMode mode,
                                      std::uint8_t options,
                                      std::string_view signature = kDefaultLogoSignature);

// The bits per pixel of a BMP file as its header gives them; 0 when its
// header is not one the conversion knows.
std::uint16_t BmpBitsPerPixel(std::span<const std::uint8_t> bmp);

}  // namespace tolvex
