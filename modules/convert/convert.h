// Conversions of user files into the payload formats the BIOS reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "modules/convert/logo_form.h"
#include "modules/convert/logo_signature.h"

namespace tolvex {

enum class BitmapMode { kLogo, kEpa };

// BMP (16 or 256 colours) to a LogoBitmap file that starts with `signature`
// (four bytes; anything else gives "ORBM"). Gives 1 for a 16-colour picture,
// 16 for a 256-colour one, 0 when the picture is refused (the output file is
// then left empty).
int ConvertBitmap(const std::string& input_path, const std::string& output_path, BitmapMode mode,
                  std::uint8_t options, std::string_view signature = kDefaultLogoSignature);

struct CellConversion {
  bool converted = false;
  std::size_t cells = 0;
  std::size_t approximated = 0;  // cells that could not show the picture exactly
};

// BMP (16 or 256 colours, at most 136 x 3570 pixels) to a text-cell logo
// ending in the given emblem bytes; the picture's colours become the nearest
// text-mode colours. Refusals are printed; nothing is written then.
CellConversion ConvertBitmapToCells(const std::string& input_path, const std::string& output_path,
                                    std::span<const std::uint8_t, kEmblemBytes> emblem);

// The bits per pixel of a BMP file as its header gives them; 0 when the
// file cannot be read or its header is not one the conversion knows.
std::uint16_t BmpBitsPerPixel(const std::string& path);

// Lines a MibDocument can list: its line table fills a 32 KB work area.
inline constexpr std::size_t kMibMaxLines = 16384;

// Plain text to a MibDocument file. A text of more lines than the line table
// holds is refused (the document is then not written).
Status ConvertText(const std::string& text_path, const std::string& document_path);

}  // namespace tolvex
