// Which modules the /D listing shows and how it counts space, shared by the
// text listing and its records so that the two never tell different stories.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {

// Where the image keeps its System BIOS module: first_module in a large
// image; in a small one whose chain starts at 0, above the area at top_base;
// at 0 otherwise.
std::uint32_t SystemBiosOffset(const ImageLayout& layout);

// The System BIOS row, read at SystemBiosOffset; its extent is the module's
// + 1 as a 32-bit figure, at least 10000h.
ChainLink ListedSystemBios(ImageBytes& image, const ImageLayout& layout);

// The bytes of the module itself from its offset: its own extent (not the
// System BIOS row's), no further than the row's and the image.
std::vector<std::uint8_t> ReadOwnBytes(ImageBytes& image, const ChainLink& m);

struct ListedSpace {
  std::uint32_t total = 0;
  std::uint32_t used = 0;
  std::uint32_t remaining = 0;  // 32-bit: an over-full area wraps (read it as signed)
};
ListedSpace SpaceOfListing(const ImageLayout& layout, std::uint32_t system_bios_extent,
                           std::uint32_t used);

}  // namespace tolvex
