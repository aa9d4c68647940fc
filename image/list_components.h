#pragma once

#include <string>

#include "image/image_file.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

// The /D listing, with the microcode listing at its end. Changes no byte of
// the image.
void ListComponents(const std::string& image_name, ImageFile& image, const ImageLayout& layout,
                    CodecState& codec);

struct ListingOptions {
  // Decode the microcode module for the table. Off, its updates are not
  // listed and the codec is never called (for runs over untrusted bytes that
  // must not stop on a codec error).
  bool decode_microcode = true;
};
void ListComponents(const std::string& image_name, ImageFile& image, const ImageLayout& layout,
                    CodecState& codec, const ListingOptions& options);

}  // namespace tolvex
