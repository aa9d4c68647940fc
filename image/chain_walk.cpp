#include "image/chain_walk.h"

namespace tolvex {

bool EndsTheChain(const ChainEntry& entry) { return entry.erased || !entry.is_lh; }

bool AtWalkLimit(std::uint64_t position, std::uint32_t area_end) {
  // With area_end 20000h the walk goes on at 1FFBFh and stops at 1FFC0h.
  return position + kWalkMargin >= area_end;
}

ChainWalk WalkChain(ImageBytes& image, const ImageLayout& layout) {
  ChainWalk walk;
  std::uint32_t offset = layout.chain_start;
  for (;;) {
    walk.end = offset;
    const ChainEntry entry = ReadChainEntry(image, offset);
    if (EndsTheChain(entry)) {
      walk.stop = entry.erased ? ChainStop::kErased : ChainStop::kNotAModule;
      return walk;
    }
    const auto end = ModuleEnd(offset, entry);
    if (!end || *end > layout.file_size) {
      walk.stop = ChainStop::kRunsPastFile;
      return walk;
    }
    walk.links.push_back({offset, *end - offset, entry});
    offset = *end;
    if (AtWalkLimit(offset, layout.area_end)) {
      walk.end = offset;
      walk.stop = ChainStop::kWalkLimit;
      return walk;
    }
  }
}

}  // namespace tolvex
