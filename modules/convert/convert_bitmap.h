// BMP pictures to the LogoBitmap files the BIOS shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/convert/logo_signature.h"

namespace tolvex {

enum class BitmapMode { kLogo, kEpa };

// BMP (16 or 256 colours) to a LogoBitmap file that starts with `signature`
// (four bytes; anything else gives "ORBM"). Gives 1 for a 16-colour picture,
// 16 for a 256-colour one, nothing when the picture is refused (after its
// message; the output file is then left empty).
std::optional<unsigned> ConvertBitmap(const std::string& input_path, const std::string& output_path,
                                      BitmapMode mode, std::uint8_t options,
                                      std::string_view signature = kDefaultLogoSignature);

// The bits per pixel of a BMP file as its header gives them; 0 when the
// file cannot be read or its header is not one the conversion knows.
std::uint16_t BmpBitsPerPixel(const std::string& path);

}  // namespace tolvex
