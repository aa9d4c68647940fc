#include "image/listing_walk.h"

#include <algorithm>

#include "image/module_decode.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kLargeImageSize = 0x50000;

std::uint32_t FirstModuleOfListing(const ImageLayout& layout) {
  return layout.file_size >= kLargeImageSize ? layout.first_module : 0;
}

}  // namespace

std::uint32_t SystemBiosOffset(const ImageLayout& layout) {
  if (layout.file_size >= kLargeImageSize) return layout.first_module;
  return layout.chain_start == 0 ? layout.top_base : 0;
}

ChainLink ListedSystemBios(ImageBytes& image, const ImageLayout& layout) {
  ChainLink bios;
  bios.offset = SystemBiosOffset(layout);
  bios.entry = ReadChainEntry(image, bios.offset);
  const std::uint32_t extent = bios.entry.packed_size + bios.entry.header_size + 3u + 1u;
  bios.extent = std::max(extent, kMinSystemBiosExtent);
  return bios;
}

std::vector<std::uint8_t> ReadOwnBytes(ImageBytes& image, const ChainLink& m) {
  const std::uint32_t own = std::min(ModuleExtent(m.entry).value_or(m.extent), m.extent);
  return ReadModuleBytes(image, m.offset, own);
}

ListedSpace SpaceOfListing(const ImageLayout& layout, std::uint32_t system_bios_extent,
                           std::uint32_t used) {
  ListedSpace space;
  // With a chain starting at 0 the System BIOS is counted on top of the area: 10000h + an area end
  // of 20000h gives 30000h.
  space.total = layout.chain_start == 0 ? system_bios_extent + layout.area_end
                                        : layout.area_end - FirstModuleOfListing(layout);
  space.used = used;
  space.remaining = space.total - used;
  return space;
}

}  // namespace tolvex
