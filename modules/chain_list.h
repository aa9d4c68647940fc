// The modules of the chain as the release and extract walks see them.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chain_walk.h"
#include "modules/run_state.h"

namespace tolvex {

using ChainItem = ChainLink;

// The chain as every reader of it walks it: the menus offer the modules the
// listing shows.
std::vector<ChainItem> ListChain(RunContext& run);

}  // namespace tolvex
