// Opening an image only to read it: for the checks and listings that never
// write, so that a read-only image (or directory) is no obstacle.
#pragma once

#include <optional>
#include <string>

#include "image/image_file.h"

namespace tolvex {

std::optional<ImageFile> OpenImageForReading(const std::string& path);

}  // namespace tolvex
