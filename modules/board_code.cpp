#include "modules/board_code.h"

#include <algorithm>
#include <vector>

#include "image/chain_walk.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

// The module's decoded bytes; empty when it does not decode cleanly.
std::vector<std::uint8_t> DecodedCode(RunContext& run, const ChainLink& link) {
  if (link.entry.erased || !link.entry.is_lh || link.entry.unpacked_size > kMaxDecodedSize ||
      std::uint64_t{link.offset} + link.extent > run.image.size)
    return {};
  ModuleVerdict decoded =
      DecodeToVerdict(ReadModuleBytes(run.image, link.offset, link.extent), run.codec);
  if (!decoded.error.empty() || !decoded.header_sum_ok) return {};
  return std::move(decoded.data);
}

}  // namespace

bool HoldsVesaModeCall(std::span<const std::uint8_t> code) {
  return std::search(code.begin(), code.end(), std::begin(kSetVesaModeCall),
                     std::end(kSetVesaModeCall)) != code.end();
}

BoardCode ReadBoardCode(RunContext& run) {
  BoardCode board;
  ChainLink bios = ListedSystemBios(run.image, run.layout);
  // The listing's extent counts the byte after the module; the module itself
  // is what decodes.
  const std::uint64_t extent = std::uint64_t{bios.entry.packed_size} + bios.entry.header_size + 3u;
  if (bios.entry.module_id != kSystemBiosModuleId || extent > run.image.size) return board;
  bios.extent = static_cast<std::uint32_t>(extent);
  const std::vector<std::uint8_t> system_bios = DecodedCode(run, bios);
  if (system_bios.empty()) return board;
  board.read = true;
  board.sets_vesa_mode = HoldsVesaModeCall(system_bios);
  for (const ChainLink& item : WalkChain(run.image, run.layout).links) {
    if (board.sets_vesa_mode) break;
    if (std::find(std::begin(kXgroupIds), std::end(kXgroupIds), item.entry.module_id) ==
        std::end(kXgroupIds))
      continue;
    board.sets_vesa_mode = HoldsVesaModeCall(DecodedCode(run, item));
  }
  return board;
}

}  // namespace tolvex
