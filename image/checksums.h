#pragma once

#include "image/image_file.h"
#include "image/layout.h"

namespace tolvex {

// The final pass of a run that changed the image. Writes nothing to an image
// whose layout is not writable; fails when a write or the flush does.
Status WriteChecksums(ImageFile& image, const ImageLayout& layout);

}  // namespace tolvex
