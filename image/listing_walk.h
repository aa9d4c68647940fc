// Which modules the /D listing shows and how it counts space, shared by the
// text listing and its records so that the two never tell different stories.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chain.h"
#include "image/image_file.h"
#include "image/layout.h"

namespace tolvex {

struct ListedModule {
  std::uint32_t offset = 0;
  std::uint32_t extent = 0;  // the listing's compressed size
  ChainEntry entry;
};

// The System BIOS row: read at first_module in a large image, at top_base in
// a small one without a System BIOS module, at 0 otherwise; its extent is the
// module's + 1 as a 32-bit figure, at least 10000h.
ListedModule ListedSystemBios(ImageFile& image, const ImageLayout& layout);

// The chain from chain_start up to erased flash, a header that is not "-lh",
// a module that runs past the file, or 64 bytes before the area end.
std::vector<ListedModule> ListedChain(ImageFile& image, const ImageLayout& layout);

struct ListedSpace {
  std::uint32_t total = 0;
  std::uint32_t used = 0;
  std::uint32_t remaining = 0;  // 32-bit: an over-full area wraps (read it as signed)
};
ListedSpace SpaceOfListing(const ImageLayout& layout, std::uint32_t system_bios_extent,
                           std::uint32_t used);

}  // namespace tolvex
