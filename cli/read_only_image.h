// The image of a mode that only reads it (the listing document, --verify,
// --extract-all, --list-roms, --diff): read whole, or the reason on standard
// error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image/image_bytes.h"

namespace tolvex {

// The image name that stands for standard input.
inline constexpr std::string_view kStandardInputImage = "-";

// Nothing when it cannot be read; "tolvex: NAME: why" is printed then. The
// name "-" reads standard input to its end.
std::optional<ImageBytes> ReadImageOrSayWhy(const std::string& image_name);
// The same, with the reason given back rather than said.
std::optional<ImageBytes> ReadImageOrProblem(const std::string& image_name, std::string& problem);

}  // namespace tolvex
