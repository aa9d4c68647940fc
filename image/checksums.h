#pragma once

#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {

// Where the pass puts the checksum word: at its fixed place, in the 1 KB
// checksum block, or nowhere (a block tagged "IMD$": the byte pair alone).
enum class ChecksumTarget { kWord, kBlock, kTagged };
ChecksumTarget ChecksumTargetOf(ImageBytes& image, const ImageLayout& layout);

// The final pass of a run that changed the image. Writes nothing to an image
// whose layout is not writable; fails when a write or the flush does.
Status WriteChecksums(ImageBytes& image, const ImageLayout& layout);

}  // namespace tolvex
