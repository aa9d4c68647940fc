/*
 * Encodes the logo as a PNG wholly in memory, then sends it to standard output or has PlaceFile
 * put it under its name. An encoding failure therefore returns before a byte has gone to either
 * place.
 */
#include "logo2tiff/png_output.h"

#include <cstdio>
#include <vector>

#include "base/placed_file.h"
#include "pictures/decode_picture.h"

namespace orbm2tiff {

std::string WritePng(const Logo& logo, const OutputPlace& place) {
  const std::string name = place.standard_output ? "standard output" : place.path;
  std::vector<std::uint8_t> png;
  if (tolvex::Status encoded = tolvex::EncodePicturePng(tolvex::LogoToPicture(logo), png); !encoded)
    return name + ": " + encoded.reason;
  if (place.standard_output) {
    // A short write shows when standard output is closed at the end.
    std::fwrite(png.data(), 1, png.size(), stdout);
    return {};
  }
  if (tolvex::Status placed = tolvex::PlaceFile(place.path, png); !placed)
    return name + ": " + placed.reason;
  return {};
}

}  // namespace orbm2tiff
