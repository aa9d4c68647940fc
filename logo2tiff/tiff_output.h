// Writes a logo as a palette-colour TIFF (8 bits per pixel for 256 colours,
// 4 for 16) in strips of 64 rows.
#pragma once

#include <string>

#include "logo2tiff/logo_file.h"

namespace orbm2tiff {

inline constexpr std::uint32_t kRowsPerStrip = 64;

// Gives an empty string on success, else what failed. The TIFF is made under
// a temporary name beside the target and renamed at the end, so a failure
// leaves no partial file behind.
std::string WriteTiff(const Logo& logo, const std::string& path);

// The same TIFF, whole, on standard output (a pipe or a file).
std::string WriteTiffToStandardOutput(const Logo& logo);

}  // namespace orbm2tiff
