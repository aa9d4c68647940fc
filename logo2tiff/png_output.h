// Writes a logo as an 8-bit RGB PNG, in the colours the board draws it.
#pragma once

#include <string>

#include "logo2tiff/file_places.h"
#include "logo2tiff/logo_file.h"

namespace orbm2tiff {

// Gives an empty string on success, else what failed. A file appears under
// its name only when complete; "-" is standard output.
std::string WritePng(const Logo& logo, const OutputPlace& place);

}  // namespace orbm2tiff
