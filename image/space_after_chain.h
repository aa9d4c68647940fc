// What lies between the end of the module chain and the end of the
// compressed area, and how much of it an add may fill: erased flash,
// leftovers of a longer module once there, data that is no module, or the
// checksum block. Leftovers lie in the first bytes right after the chain: an
// add writes over them, a removal carries them down with the chain. Data is
// never written over or moved, and the free space ends where it begins; so
// it ends at the checksum block, which the end of the run writes even where
// it is erased now.
#pragma once

#include <cstdint>

#include "image/chain_walk.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/module_header.h"

namespace tolvex {

// The bytes right after the chain that may hold leftovers. Its last byte is
// erased when they are leftovers: bytes that run on to it are data.
inline constexpr std::uint32_t kLeftoverWindow = 64;

// An erased header up to its packed size ends the chain: before data, an
// added module must leave room for it.
inline constexpr std::uint32_t kEndMarkReserve = kPackedSizeOffset + 4;

// What ends the free space after the chain.
enum class SpaceLimit { kAreaEnd, kData, kChecksumBlock };

// "area end", "data" or "checksum block".
const char* SpaceLimitName(SpaceLimit limit);

struct SpaceAfterChain {
  std::uint32_t chain_end = 0;      // where the end mark is read
  std::uint32_t leftover_from = 0;  // the first leftover byte; leftover_end when none
  std::uint32_t leftover_end = 0;   // right after the last leftover byte
  std::uint32_t free_end = 0;       // where the free space ends
  SpaceLimit limit = SpaceLimit::kAreaEnd;
  std::uint32_t room = 0;  // the largest extent an added module may have
};

// The leftovers after a chain that ends at chain_end, and the data they lie
// before; the checksum block is not looked for, the room not counted.
SpaceAfterChain LeftoversAfterChain(ImageBytes& image, std::uint32_t chain_end,
                                    std::uint32_t area_end);

// The whole space after a chain that ends at chain_end (erased flash or bytes
// that are no module there).
SpaceAfterChain MeasureSpaceAfterChain(ImageBytes& image, const ImageLayout& layout,
                                       std::uint32_t chain_end);

// After a walk of the chain: where it stopped at a module that runs past the
// file, there is no room.
SpaceAfterChain SpaceAfterWalk(ImageBytes& image, const ImageLayout& layout, const ChainWalk& walk);

// Data reaches into the leftover window: nothing may be written at the
// chain end.
bool DataAtChainEnd(const SpaceAfterChain& space);

// How many bytes a module of this extent is too large for the room; 0 when
// it fits.
std::uint64_t Overflow(const SpaceAfterChain& space, std::uint64_t extent);

}  // namespace tolvex
