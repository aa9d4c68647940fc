#include "image/system_bios_place.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/hex_text.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/checksum_places.h"
#include "image/listing_walk.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint32_t kMarkerFlagsBefore = 26;  // the flags byte of the marker record

std::string Hex(std::uint64_t value) { return HexDigits(value, 5) + "h"; }

// Writes the bytes at offset where they differ from the image's.
Status Put(ImageBytes& image, SystemBiosPlacement& p, std::span<const std::uint8_t> bytes) {
  const auto held = ViewAt(image, p.offset, bytes.size());
  p.changed = held.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), held.begin());
  return p.changed ? WriteAt(image, p.offset, bytes) : Ok();
}

SystemBiosPlacement Refused(SystemBiosPlacement placement, std::string why) {
  placement.status = Failure(std::move(why));
  return placement;
}

// The first byte at or after from that is not erased, or that a place of the
// boot block or the checksum pass owns (written later even where erased now).
std::uint64_t ErasedRunEnd(ImageBytes& image, const ImageLayout& layout, std::uint64_t from) {
  std::uint64_t end = image.size;
  for (const ChecksumPlace& place : ReadChecksumPlaces(image, layout))
    if (place.offset >= from) end = std::min<std::uint64_t>(end, place.offset);
  if (layout.block_flag && layout.checksum_block >= from)
    end = std::min<std::uint64_t>(end, layout.checksum_block);
  if (layout.marker_found && layout.marker_offset >= kMarkerFlagsBefore &&
      layout.marker_offset - kMarkerFlagsBefore >= from)
    end = std::min<std::uint64_t>(end, layout.marker_offset - kMarkerFlagsBefore);
  for (std::uint64_t at = from; at < end; ++at)
    if (image.bytes[at] != kErased) return at;
  return end;
}

std::string Longer(const SystemBiosPlacement& p) {
  return "the new System BIOS module is " + std::to_string(p.new_extent - p.old_extent) +
         " bytes longer than the old one (" + std::to_string(p.new_extent) + " against " +
         std::to_string(p.old_extent) + ")";
}

SystemBiosPlacement PlaceAboveArea(ImageBytes& image, const ImageLayout& layout,
                                   SystemBiosPlacement p, std::span<const std::uint8_t> module) {
  const std::uint64_t old_end = std::uint64_t{p.offset} + p.old_extent + 1;
  const std::uint64_t new_end = std::uint64_t{p.offset} + p.new_extent + 1;
  if (new_end > old_end) {
    const std::uint64_t limit = ErasedRunEnd(image, layout, old_end);
    if (new_end > limit)
      return Refused(p, Longer(p) + ", and above the compressed area only " +
                            std::to_string(limit - old_end) + " erased bytes follow it at " +
                            Hex(old_end) + "; nothing changed");
  }
  std::vector<std::uint8_t> bytes(module.begin(), module.end());
  bytes.push_back(p.sum_byte);
  bytes.resize(std::max<std::uint64_t>(new_end, old_end) - p.offset, kErased);
  p.status = Put(image, p, bytes);
  return p;
}

SystemBiosPlacement PlaceInFront(ImageBytes& image, const ImageLayout& layout,
                                 SystemBiosPlacement p, std::span<const std::uint8_t> module) {
  const ChainWalk walk = WalkChain(image, layout);
  if (walk.stop == ChainStop::kRunsPastFile)
    return Refused(p, "the module at " + Hex(walk.end) +
                          " runs past the end of the file: the chain cannot be moved; nothing "
                          "changed");
  const SpaceAfterChain space = MeasureSpaceAfterChain(image, layout, walk.end);
  const std::uint32_t leftovers = space.leftover_end - walk.end;
  const std::int64_t move = p.ChainMove();
  if (move > 0 && static_cast<std::uint64_t>(move) + leftovers > space.room) {
    std::string why = Longer(p) + ", which moves the chain " + std::to_string(move) +
                      " bytes up, but the compressed area has room for " +
                      std::to_string(space.room > leftovers ? space.room - leftovers : 0) +
                      " after the chain at " + Hex(walk.end);
    if (leftovers != 0) why += " and its " + std::to_string(leftovers) + " leftover bytes";
    return Refused(p, why + " (up to the " + SpaceLimitName(space.limit) + " at " +
                          Hex(space.free_end) + "); nothing changed");
  }
  // The module, its sum byte, erased bytes up to the new chain start, the
  // chain with its leftovers, and erased bytes where they were.
  std::vector<std::uint8_t> bytes(module.begin(), module.end());
  bytes.push_back(p.sum_byte);
  bytes.resize(p.new_chain_start - p.offset, kErased);
  const std::size_t chain_at = bytes.size();
  bytes.resize(chain_at + (space.leftover_end - p.old_chain_start));
  ReadAt(image, p.old_chain_start, std::span(bytes).subspan(chain_at));
  if (move < 0) bytes.resize(bytes.size() + static_cast<std::size_t>(-move), kErased);
  p.old_chain_end = walk.end;
  p.new_chain_end = static_cast<std::uint32_t>(walk.end + move);
  p.carried_leftovers = leftovers;
  p.status = Put(image, p, bytes);
  return p;
}

}  // namespace

SystemBiosPlacement CurrentSystemBios(ImageBytes& image, const ImageLayout& layout) {
  SystemBiosPlacement p;
  p.offset = SystemBiosOffset(layout);
  p.above_area = layout.chain_start == 0;
  const ChainEntry entry = ReadChainEntry(image, p.offset);
  const auto extent = ModuleExtent(entry);
  if (!entry.is_lh || entry.module_id != kSystemBiosModuleId || !extent)
    return Refused(p, "no System BIOS module (module ID 5000h) at " + Hex(p.offset));
  if (std::uint64_t{p.offset} + *extent + 1 > image.size)
    return Refused(p,
                   "the System BIOS module at " + Hex(p.offset) + " runs past the end of the file");
  p.old_extent = p.new_extent = *extent;
  p.sum_byte_offset = p.offset + *extent;
  p.sum_byte = image.bytes[p.sum_byte_offset];
  p.old_chain_start = p.new_chain_start = layout.chain_start;
  if (!p.above_area && p.old_chain_start < p.sum_byte_offset + 1)
    return Refused(
        p, "the chain at " + Hex(p.old_chain_start) + " begins inside the System BIOS module");
  const ChainWalk walk = WalkChain(image, layout);
  p.old_chain_end = p.new_chain_end = walk.end;
  p.status = Ok();
  return p;
}

SystemBiosPlacement PlaceSystemBios(ImageBytes& image, const ImageLayout& layout,
                                    std::span<const std::uint8_t> module) {
  SystemBiosPlacement p = CurrentSystemBios(image, layout);
  if (!p.status) return p;
  const auto header = module.size() > kPackedSizeOffset + 4
                          ? ModuleExtent(LoadLe32(module, kPackedSizeOffset), module[0])
                          : std::nullopt;
  if (!header || *header != module.size())
    return Refused(p, "the new System BIOS module is not one module's bytes");
  p.new_extent = static_cast<std::uint32_t>(module.size());
  p.sum_byte = SystemBiosSumByte(module);
  if (std::uint64_t{p.offset} + p.new_extent + 1 > image.size)
    return Refused(p, Longer(p) + " and would run past the end of the file; nothing changed");
  p.sum_byte_offset = p.offset + p.new_extent;
  if (p.above_area) return PlaceAboveArea(image, layout, p, module);
  p.new_chain_start = p.offset + SystemBiosExtent(LoadLe32(module, kPackedSizeOffset), module[0]);
  return PlaceInFront(image, layout, p, module);
}

}  // namespace tolvex
