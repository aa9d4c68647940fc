// Putting a new System BIOS module where the old one lies. In front of the
// chain, the chain follows the System BIOS extent rule: it starts right
// behind the module's sum byte (at least 10000h after the module), so a
// module of another length moves the chain, with the leftover bytes right
// after it, as a removal moves them. A System BIOS above the area (the chain
// at 0) moves nothing and may grow only into erased bytes behind it.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {

struct SystemBiosPlacement {
  Status status;  // refused: nothing changed, and the reason with its figures
  bool above_area = false;
  std::uint32_t offset = 0;  // of the module, old and new
  std::uint32_t old_extent = 0, new_extent = 0;
  std::uint32_t sum_byte_offset = 0;  // right after the new module
  std::uint8_t sum_byte = 0;
  // The chain (from its first header to where the end mark is read), before
  // and after; equal when it did not move.
  std::uint32_t old_chain_start = 0, new_chain_start = 0;
  std::uint32_t old_chain_end = 0, new_chain_end = 0;
  std::uint32_t carried_leftovers = 0;  // leftover bytes moved with the chain
  bool changed = false;                 // a byte of the image is new

  std::int64_t ChainMove() const {
    return std::int64_t{new_chain_start} - std::int64_t{old_chain_start};
  }
};

// Where the System BIOS module of the image lies and where its chain starts
// now; status fails when the image holds none where the layout says.
SystemBiosPlacement CurrentSystemBios(ImageBytes& image, const ImageLayout& layout);

// Writes module (the new module's whole extent: header, packed data and its
// closing byte) over the old System BIOS module, then its sum byte, and
// moves the chain by the extent rule. Refused, with nothing written, when
// the area (or above the area, the erased bytes) has no room for it.
SystemBiosPlacement PlaceSystemBios(ImageBytes& image, const ImageLayout& layout,
                                    std::span<const std::uint8_t> module);

}  // namespace tolvex
