// What a changing run must not leave behind: an image less sound than the
// one it read (a fault the image as read did not have, such as leftover
// bytes after the chain that a move turned into a module that does not
// decode), or a boot-block marker record written over (a damaged image whose
// marker lies inside the compressed area, moved over by a release).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

// Why the changed image must not replace the one read (before the checksum
// pass, which writes only its own places); nothing when it may.
std::optional<std::string> ChangeLeavesItWorse(std::span<const std::uint8_t> as_read,
                                               ImageBytes& changed, const ImageLayout& layout,
                                               CodecState& codec);

}  // namespace tolvex
