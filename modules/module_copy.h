// Copies one module out of the image into a work file, ready for the decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "image/image_file.h"

namespace tolvex {

// An ISA module keeps its ROM address in id_offset, which its header sum
// does not cover. Clears id_offset in the header bytes when the sum holds
// only with 0 there; other headers are left as they are.
void ClearIdOffsetForSum(std::span<std::uint8_t> header_bytes);

// Writes the extent bytes of the module at offset into path (created anew),
// with ClearIdOffsetForSum applied. Fails when the file cannot be written.
Status CopyModuleToFile(ImageFile& image, std::uint32_t offset, std::uint32_t extent,
                        const std::string& path);

}  // namespace tolvex
