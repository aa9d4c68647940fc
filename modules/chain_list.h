// The modules of the chain as the release and extract walks see them.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chain.h"
#include "modules/run_state.h"

namespace tolvex {

struct ChainItem {
  std::uint32_t offset = 0;
  std::uint32_t extent = 0;
  ChainEntry entry;
};

// From chain_start to the first erased header or header that is no module;
// also stops at area_end and at an extent that wraps, so the walk ends.
std::vector<ChainItem> ListChain(RunContext& run);

}  // namespace tolvex
