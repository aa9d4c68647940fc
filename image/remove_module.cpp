// Cutting one module out of the chain: what follows moves down, the freed
// bytes become erased flash. Nothing at or beyond area_end is read or written,
// and nothing beyond the old end of the chain is changed: data that lies
// there is no module, and what the BIOS does with it is unknown.
#include "image/remove_module.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "image/chain.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kPiece = 0x8000;
constexpr std::size_t kExtentFieldsEnd = kPackedSizeOffset + 4;

// The extent of the module whose header is at `at`, when it is a real module
// that ends inside the area; nothing for erased flash or a damaged header.
std::optional<std::uint32_t> FollowerExtent(ImageFile& image, std::uint64_t at,
                                            std::uint64_t area_end) {
  if (area_end - at < kExtentFieldsEnd) return std::nullopt;
  std::vector<std::uint8_t> header(std::min<std::uint64_t>(kHeaderBlock, area_end - at));
  ReadAt(image, at, header);
  const std::uint32_t packed = LoadLe32(header, kPackedSizeOffset);
  if (packed == kErasedPackedSize) return std::nullopt;
  const auto extent = ModuleExtent(packed, header[kHeaderSizeOffset]);
  if (!extent || at + *extent > area_end) return std::nullopt;
  return extent;
}

}  // namespace

Status RemoveModule(ImageFile& image, std::uint32_t offset, std::uint32_t extent,
                    std::uint32_t area_end) {
  const std::uint64_t end = area_end;
  if (extent == 0 || end > image.size || std::uint64_t{offset} + extent > end)
    return Failure("the module runs past the compressed area");

  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t moved = 0;
  while (offset + extent + moved < end) {
    const std::uint64_t from = offset + extent + moved;
    const auto follower = FollowerExtent(image, from, end);
    if (!follower) break;  // erased flash, or a header that is no real module
    for (std::uint32_t n = *follower; n != 0;) {
      const std::uint32_t take = std::min(n, kPiece);
      const auto bytes = std::span<std::uint8_t>(piece.data(), take);
      ReadAt(image, offset + extent + moved, bytes);
      if (Status written = WriteAt(image, offset + moved, bytes); !written) return written;
      moved += take;
      n -= take;
    }
  }
  // The freed bytes: from the new end of the chain to the old one.
  std::fill(piece.begin(), piece.end(), std::uint8_t{0xFF});
  const std::uint64_t old_end = offset + extent + moved;
  for (std::uint64_t at = offset + moved; at < old_end;) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, old_end - at));
    const Status written = WriteAt(image, at, std::span<const std::uint8_t>(piece.data(), take));
    if (!written) return written;
    at += take;
  }
  return Ok();
}

}  // namespace tolvex
