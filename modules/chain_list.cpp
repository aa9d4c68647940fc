#include "modules/chain_list.h"

namespace tolvex {

std::vector<ChainItem> ListChain(RunContext& run) {
  std::vector<ChainItem> items;
  std::uint32_t position = run.layout.chain_start;
  while (position < run.layout.area_end) {
    ChainItem item;
    item.offset = position;
    item.entry = ReadChainEntry(run.image, position);
    if (item.entry.erased || !item.entry.is_lh) break;
    const auto end = ModuleEnd(position, item.entry);
    if (!end) break;
    item.extent = *end - position;
    items.push_back(item);
    position = *end;
  }
  return items;
}

}  // namespace tolvex
