// The option ROM part of the image check: a VGA, PCI or ISA module whose ROM
// header is not well formed gets a notice for each problem. Notices only:
// factory images carry such ROMs, and their boards boot them.
#pragma once

#include <vector>

#include "image/image_file.h"
#include "image/layout.h"
#include "image/verify_image.h"
#include "lzh/codec.h"

namespace tolvex {

void AddRomFindings(ImageFile& image, const ImageLayout& layout, CodecState& codec,
                    std::vector<Finding>& findings);

}  // namespace tolvex
