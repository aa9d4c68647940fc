#pragma once

#include <string>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

// The /D listing, with the microcode listing at its end. Changes no byte of
// the image.
void ListComponents(const std::string& image_name, ImageBytes& image, const ImageLayout& layout,
                    CodecState& codec);

}  // namespace tolvex
