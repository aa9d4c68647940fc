// The picture part of the image check: every logo and EPA module should be a
// well-formed logo of a form tolvex knows.
#pragma once

#include <vector>

#include "image/image_file.h"
#include "image/layout.h"
#include "image/verify_image.h"
#include "lzh/codec.h"

namespace tolvex {

// A picture that claims the bitmap form (its signature) but does not fit it
// is a fault; a picture of no form tolvex knows is a notice (factory images
// carry some that boot).
void AddPictureFindings(ImageFile& image, const ImageLayout& layout, CodecState& codec,
                        std::vector<Finding>& findings);

}  // namespace tolvex
