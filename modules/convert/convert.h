// Conversions of user files into the payload formats the BIOS reads.
#pragma once

#include <cstdint>
#include <string>

namespace tolvex {

enum class BitmapMode { kLogo, kEpa };

// BMP (16 or 256 colours) to a LogoBitmap file. Gives 1 for a 16-colour
// picture, 16 for a 256-colour one, 0 when the picture is refused (the
// output file is then still created, empty or partial).
int ConvertBitmap(const std::string& input_path, const std::string& output_path, BitmapMode mode,
                  std::uint8_t options);

// Plain text to a MibDocument file.
void ConvertText(const std::string& text_path, const std::string& document_path);

}  // namespace tolvex
