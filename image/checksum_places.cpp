#include "image/checksum_places.h"

#include <algorithm>

#include "base/hex_text.h"
#include "image/chain_walk.h"
#include "image/checksums.h"

namespace tolvex {
namespace {

ChecksumPlace Read(ImageBytes& image, const ChecksumSpan& span) {
  ChecksumPlace place{span.name, span.offset, std::vector<std::uint8_t>(span.size)};
  ReadAt(image, span.offset, place.bytes);
  return place;
}

}  // namespace

std::vector<ChecksumSpan> ChecksumSpansOf(ImageBytes& image, const ImageLayout& layout) {
  std::vector<ChecksumSpan> spans;
  if (!layout.writable) return spans;
  spans.push_back(
      {"checksum byte pair", static_cast<std::uint32_t>(ChecksumPairOffset(layout)), 2});
  switch (ChecksumTargetOf(image, layout)) {
    case ChecksumTarget::kTagged:
      break;
    case ChecksumTarget::kBlock:
      spans.push_back(FlaggedChecksumBlock(layout));
      break;
    case ChecksumTarget::kWord:
      spans.push_back({"checksum word", layout.top_base + kChecksumWordPlace, 2});
      break;
  }
  return spans;
}

ChecksumSpan FlaggedChecksumBlock(const ImageLayout& layout) {
  return {"checksum block", layout.checksum_block, kChecksumBlockSize};
}

std::vector<ChecksumPlace> ReadChecksumPlaces(ImageBytes& image, const ImageLayout& layout) {
  std::vector<ChecksumPlace> places;
  for (const ChecksumSpan& span : ChecksumSpansOf(image, layout))
    places.push_back(Read(image, span));
  return places;
}

std::optional<std::string> ModuleUnderChecksumPlace(ImageBytes& image, const ImageLayout& layout) {
  std::vector<ChecksumPlace> places = ReadChecksumPlaces(image, layout);
  if (places.empty()) return std::nullopt;
  // A module over the block the flag names hides it from the pass, which
  // then balances the fixed word instead: the block the BIOS checks is wrong.
  const bool block_listed = std::any_of(places.begin(), places.end(), [&](const ChecksumPlace& p) {
    return p.offset == layout.checksum_block;
  });
  if (layout.block_flag && !block_listed) {
    const ChecksumSpan block = FlaggedChecksumBlock(layout);
    places.push_back({block.name, block.offset, std::vector<std::uint8_t>(block.size)});
  }
  for (const ChainLink& link : WalkChain(image, layout).links) {
    const std::uint64_t from = link.offset;
    const std::uint64_t to = from + link.extent;
    for (const ChecksumPlace& place : places) {
      if (place.offset >= to || place.offset + place.bytes.size() <= from) continue;
      return "the module at " + HexDigits(from) + "h lies over the " + place.name + " at " +
             HexDigits(place.offset) + "h, where the checksums belong";
    }
  }
  return std::nullopt;
}

}  // namespace tolvex
