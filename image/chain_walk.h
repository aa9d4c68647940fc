// Walking the module chain: the one stop test every walk applies, and the
// walk of the readers (the listing, the check, the release and extract
// menus), which all see the same modules and the same chain end.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chain.h"
#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {

// A position this close to area_end holds no further header: a walk that
// reaches it stops, and an add finds no room there.
inline constexpr std::uint32_t kWalkMargin = kHeaderBlock;

// The header read at a position ends the chain: erased flash (the end
// mark), or bytes that are no module header.
bool EndsTheChain(const ChainEntry& entry);

// A walk that has reached position reads no further header.
bool AtWalkLimit(std::uint64_t position, std::uint32_t area_end);

struct ChainLink {
  std::uint32_t offset = 0;
  std::uint32_t extent = 0;
  ChainEntry entry;
};

enum class ChainStop {
  kErased,        // the end mark
  kNotAModule,    // bytes that are no module header (leftovers, or data)
  kRunsPastFile,  // a module whose extent wraps or runs past the end of the file
  kWalkLimit,     // the last module ends kWalkMargin or less before area_end
};

struct ChainWalk {
  std::vector<ChainLink> links;
  std::uint32_t end = 0;  // where the walk stopped: right after the last module
  ChainStop stop = ChainStop::kErased;
};

// From chain_start: the first header is read whatever its place, the walk
// limit applies after each module. A module that runs past area_end (but not
// past the file) is walked over, so that its readers can show it.
ChainWalk WalkChain(ImageBytes& image, const ImageLayout& layout);

}  // namespace tolvex
