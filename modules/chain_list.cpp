/*
 * Lists the module chain by handing on WalkChain's links unchanged.
 */
#include "modules/chain_list.h"

namespace tolvex {

std::vector<ChainItem> ListChain(RunContext& run) { return WalkChain(run.image, run.layout).links; }

}  // namespace tolvex
