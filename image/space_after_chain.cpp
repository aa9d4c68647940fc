#include "image/space_after_chain.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "image/byte_sums.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kScanPiece = 0x8000;
constexpr std::uint8_t kErased = 0xFF;

// The first byte that is not erased in [from, to).
std::optional<std::uint32_t> FirstData(ImageBytes& image, std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t> piece;
  for (std::uint64_t at = from; at < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanPiece, to - at));
    // In place when the piece lies inside the image.
    std::span<const std::uint8_t> bytes = ViewAt(image, at, n);
    if (bytes.size() != n) {
      piece.resize(n);
      ReadAt(image, at, piece);
      bytes = piece;
    }
    const std::size_t hit = FirstNotErased(bytes);
    if (hit != n) return static_cast<std::uint32_t>(at + hit);
    at += n;
  }
  return std::nullopt;
}

std::uint32_t RoomBefore(const SpaceAfterChain& space, std::uint32_t area_end) {
  if (AtWalkLimit(space.chain_end, area_end) || DataAtChainEnd(space)) return 0;
  // Before data or the block, the end mark must fit behind the module.
  const std::uint64_t fill_end = space.limit == SpaceLimit::kAreaEnd
                                     ? space.free_end
                                     : std::uint64_t{space.free_end} -
                                           std::min<std::uint32_t>(space.free_end, kEndMarkReserve);
  // The reserve is held back only before data or the block. A gap no larger than the reserve puts
  // fill_end at or before the chain end, which gives 0 instead of a wrapped difference.
  return fill_end > space.chain_end ? static_cast<std::uint32_t>(fill_end - space.chain_end) : 0;
}

}  // namespace

const char* SpaceLimitName(SpaceLimit limit) {
  switch (limit) {
    case SpaceLimit::kData:
      return "data";
    case SpaceLimit::kChecksumBlock:
      return "checksum block";
    case SpaceLimit::kAreaEnd:
      break;
  }
  return "area end";
}

SpaceAfterChain LeftoversAfterChain(ImageBytes& image, std::uint32_t chain_end,
                                    std::uint32_t area_end) {
  SpaceAfterChain space;
  space.chain_end = space.leftover_from = space.leftover_end = chain_end;
  space.free_end = std::max(chain_end, area_end);
  if (chain_end >= area_end) return space;
  const auto window_end = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{chain_end} + kLeftoverWindow, area_end));
  std::array<std::uint8_t, kLeftoverWindow> bytes{};
  const auto window = std::span<std::uint8_t>(bytes.data(), window_end - chain_end);
  ReadAt(image, chain_end, window);
  const auto not_erased = [](std::uint8_t b) { return b != kErased; };
  const auto first = std::find_if(window.begin(), window.end(), not_erased);
  const auto offset_of = [&](auto it) {
    return chain_end + static_cast<std::uint32_t>(it - window.begin());
  };

  if (window_end < area_end && window.back() != kErased) {
    // Bytes that run on to the window's end are data, from the first of them.
    space.free_end = offset_of(first);
    space.limit = SpaceLimit::kData;
    return space;
  }
  if (first != window.end()) {
    const auto last = std::find_if(window.rbegin(), window.rend(), not_erased);
    space.leftover_from = offset_of(first);
    space.leftover_end = offset_of(last.base());
  }
  if (const auto data = FirstData(image, window_end, area_end)) {
    space.free_end = *data;
    space.limit = SpaceLimit::kData;
  }
  return space;
}

SpaceAfterChain MeasureSpaceAfterChain(ImageBytes& image, const ImageLayout& layout,
                                       std::uint32_t chain_end) {
  SpaceAfterChain space = LeftoversAfterChain(image, chain_end, layout.area_end);
  const std::uint32_t block = layout.checksum_block;
  if (layout.block_flag && !DataAtChainEnd(space) && block < space.free_end &&
      std::uint64_t{block} + kChecksumBlockSize > chain_end) {
    space.free_end = std::max(block, chain_end);
    space.limit = SpaceLimit::kChecksumBlock;
  }
  space.room = RoomBefore(space, layout.area_end);
  return space;
}

SpaceAfterChain SpaceAfterWalk(ImageBytes& image, const ImageLayout& layout,
                               const ChainWalk& walk) {
  if (walk.stop != ChainStop::kRunsPastFile) return MeasureSpaceAfterChain(image, layout, walk.end);
  SpaceAfterChain space;
  space.chain_end = space.leftover_from = space.leftover_end = space.free_end = walk.end;
  space.limit = SpaceLimit::kData;
  return space;
}

bool DataAtChainEnd(const SpaceAfterChain& space) {
  // Data exactly kLeftoverWindow bytes after the chain end lies outside the window and gives
  // false; it still limits the free space.
  return space.limit == SpaceLimit::kData &&
         space.free_end < std::uint64_t{space.chain_end} + kLeftoverWindow;
}

std::uint64_t Overflow(const SpaceAfterChain& space, std::uint64_t extent) {
  return extent > space.room ? extent - space.room : 0;
}

}  // namespace tolvex
