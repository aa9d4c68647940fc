#pragma once

#include <cstdint>

#include "base/status.h"
#include "image/image_file.h"

namespace tolvex {

// Cuts the module at offset (extent bytes) out of the chain, moves what
// follows down and erases the freed bytes: from the new end of the chain to
// the old one, never a byte beyond. Fails, and changes nothing, when the
// module itself runs past area_end; fails too when a write does (the image
// is then marked as not to be kept).
Status RemoveModule(ImageFile& image, std::uint32_t offset, std::uint32_t extent,
                    std::uint32_t area_end);

}  // namespace tolvex
