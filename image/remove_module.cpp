// Cutting one module out of the chain: what follows moves down, the freed
// bytes become erased flash. Nothing at or beyond area_end is read or written.
// Leftover bytes right after the chain move down with it, so that they stay
// where an add writes over them; data further on is no module and stays
// where it is, and what lies beyond the old chain and its leftovers is
// never changed.
#include "image/remove_module.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/bytes.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kPiece = 0x8000;
constexpr std::size_t kExtentFieldsEnd = kPackedSizeOffset + 4;

// The extent of the module whose header is at `at`, when it is a real module
// that ends inside the area; nothing where the chain ends or for a damaged
// header. The walks' stop test, on a header read only up to area_end.
std::optional<std::uint32_t> FollowerExtent(ImageBytes& image, std::uint64_t at,
                                            std::uint64_t area_end) {
  if (area_end - at < kExtentFieldsEnd) return std::nullopt;
  std::vector<std::uint8_t> header(std::min<std::uint64_t>(kHeaderBlock, area_end - at));
  ReadAt(image, at, header);
  const std::uint32_t packed = LoadLe32(header, kPackedSizeOffset);
  if (packed == kErasedPackedSize || !HasModuleMethod(header)) return std::nullopt;
  const auto extent = ModuleExtent(packed, header[kHeaderSizeOffset]);
  if (!extent || at + *extent > area_end) return std::nullopt;
  return extent;
}

Status Erase(ImageBytes& image, std::uint64_t from, std::uint64_t to) {
  const std::vector<std::uint8_t> erased(
      static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - from)), 0xFF);
  for (std::uint64_t at = from; at < to;) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - at));
    const Status written = WriteAt(image, at, std::span<const std::uint8_t>(erased.data(), take));
    if (!written) return written;
    at += take;
  }
  return Ok();
}

// Where the followers that can be moved end: the walk's end mark, data that
// is no module, or the header of one that cannot be moved.
std::uint64_t MovableChainEnd(ImageBytes& image, std::uint64_t from, std::uint64_t area_end) {
  while (from < area_end) {
    const auto follower = FollowerExtent(image, from, area_end);
    if (!follower) break;
    from += *follower;
  }
  return from;
}

// A module header that the walks would read at `at` but no move can carry.
bool HoldsStuckFollower(ImageBytes& image, std::uint64_t at, std::uint32_t area_end) {
  if (AtWalkLimit(at, area_end)) return false;
  std::array<std::uint8_t, kHeaderBlock> header{};
  ReadAt(image, at, header);
  return HasModuleMethod(header);
}

}  // namespace

Removal RemoveModule(ImageBytes& image, std::uint32_t offset, std::uint32_t extent,
                     std::uint32_t area_end) {
  const std::uint64_t end = area_end;
  if (extent == 0 || end > image.size || std::uint64_t{offset} + extent > end)
    return {Failure("the module runs past the compressed area"), std::nullopt};
  // Looked at before anything moves, so that a refusal changes nothing.
  const std::uint64_t movable_end = MovableChainEnd(image, std::uint64_t{offset} + extent, end);
  if (HoldsStuckFollower(image, movable_end, area_end))
    return {Failure("a module after it cannot be moved"), static_cast<std::uint32_t>(movable_end)};

  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t moved = 0;
  while (offset + extent + moved < movable_end) {
    const std::uint64_t from = offset + extent + moved;
    const auto follower = FollowerExtent(image, from, end);
    if (!follower) break;
    for (std::uint32_t n = *follower; n != 0;) {
      const std::uint32_t take = std::min(n, kPiece);
      const auto bytes = std::span<std::uint8_t>(piece.data(), take);
      ReadAt(image, offset + extent + moved, bytes);
      if (Status written = WriteAt(image, offset + moved, bytes); !written)
        return {written, std::nullopt};
      moved += take;
      n -= take;
    }
  }
  const auto old_end = static_cast<std::uint32_t>(offset + extent + moved);
  const auto new_end = static_cast<std::uint32_t>(offset + moved);
  // The leftovers keep their distance from the chain end.
  const SpaceAfterChain space = LeftoversAfterChain(image, old_end, area_end);
  std::array<std::uint8_t, kLeftoverWindow> leftovers{};
  const auto carried = std::span<std::uint8_t>(leftovers.data(), space.leftover_end - old_end);
  ReadAt(image, old_end, carried);
  if (Status written = WriteAt(image, new_end, carried); !written) return {written, std::nullopt};
  // The freed bytes: from the chain's new end (and its leftovers) to its old one.
  return {Erase(image, new_end + carried.size(), space.leftover_end), std::nullopt};
}

}  // namespace tolvex
