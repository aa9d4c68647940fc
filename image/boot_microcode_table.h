// Where the boot block keeps its own table of microcode updates.
#pragma once

#include "image/image_bytes.h"
#include "image/layout.h"
#include "microcode/microcode_blocks.h"

namespace tolvex {

// The 64 KB the marker record's microcode pointer names: in a small image
// an offset in the marker's window, in a large one the low four bits select
// the 64 KB bank and the rest is the offset in it. The pointer FFFFh, one
// that leads outside the image and one that leads to no update name no
// table: not found, and the bytes read as erased flash.
BootMicrocodeTable ReadBootMicrocodeTable(ImageBytes& image, const ImageLayout& layout);

}  // namespace tolvex
