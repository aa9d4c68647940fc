// The image of a mode that only reads it (the listing document, --verify,
// --extract-all, --list-roms, --diff): read whole, or the reason on standard
// error.
#pragma once

#include <optional>
#include <string>

#include "image/image_file.h"

namespace tolvex {

// Nothing when it cannot be read; "tolvex: NAME: why" is printed then.
std::optional<ImageFile> ReadImageOrSayWhy(const std::string& image_name);

}  // namespace tolvex
