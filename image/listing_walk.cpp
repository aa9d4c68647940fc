#include "image/listing_walk.h"

#include <algorithm>

namespace tolvex {
namespace {

constexpr std::uint32_t kLargeImageSize = 0x50000;
constexpr std::uint32_t kWalkStopMargin = 0x40;  // the walk stops this far before area_end

std::uint32_t FirstModuleOfListing(const ImageLayout& layout) {
  return layout.file_size >= kLargeImageSize ? layout.first_module : 0;
}

}  // namespace

ListedModule ListedSystemBios(ImageFile& image, const ImageLayout& layout) {
  ListedModule bios;
  if (layout.file_size >= kLargeImageSize)
    bios.offset = layout.first_module;
  else if (layout.chain_start == 0)
    bios.offset = layout.top_base;
  bios.entry = ReadChainEntry(image, bios.offset);
  const std::uint32_t extent = bios.entry.packed_size + bios.entry.header_size + 3u + 1u;
  bios.extent = std::max(extent, kMinSystemBiosExtent);
  return bios;
}

std::vector<ListedModule> ListedChain(ImageFile& image, const ImageLayout& layout) {
  std::vector<ListedModule> chain;
  std::uint64_t offset = layout.chain_start;
  for (;;) {
    const ChainEntry entry = ReadChainEntry(image, static_cast<std::uint32_t>(offset));
    if (entry.erased || !entry.is_lh) break;
    // A module that wraps or runs past the end of the file is a damaged chain.
    const auto end = ModuleEnd(static_cast<std::uint32_t>(offset), entry);
    if (!end || *end > layout.file_size) break;
    chain.push_back(
        {static_cast<std::uint32_t>(offset), *end - static_cast<std::uint32_t>(offset), entry});
    offset = *end;
    if (offset + kWalkStopMargin >= layout.area_end) break;
  }
  return chain;
}

ListedSpace SpaceOfListing(const ImageLayout& layout, std::uint32_t system_bios_extent,
                           std::uint32_t used) {
  ListedSpace space;
  space.total = layout.chain_start == 0 ? system_bios_extent + layout.area_end
                                        : layout.area_end - FirstModuleOfListing(layout);
  space.used = used;
  space.remaining = space.total - used;
  return space;
}

}  // namespace tolvex
