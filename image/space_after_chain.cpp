#include "image/space_after_chain.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tolvex {
namespace {

constexpr std::uint32_t kScanPiece = 0x8000;
constexpr std::uint8_t kErased = 0xFF;

}  // namespace

bool OnlyLeftoversAt(ImageFile& image, std::uint32_t position, std::uint32_t area_end) {
  if (area_end < kLeftoverWindow || position > area_end - kLeftoverWindow) return false;
  std::array<std::uint8_t, kLeftoverWindow> bytes{};
  ReadAt(image, position, bytes);
  return bytes.back() == kErased;
}

std::uint32_t UsableSpaceEnd(ImageFile& image, std::uint32_t chain_end, std::uint32_t area_end) {
  std::vector<std::uint8_t> piece(kScanPiece);
  const std::uint64_t from = std::uint64_t{chain_end} + kLeftoverWindow;
  for (std::uint64_t at = from; at < area_end;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanPiece, area_end - at));
    ReadAt(image, at, std::span<std::uint8_t>(piece.data(), n));
    const auto hit = std::find_if(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n),
                                  [](std::uint8_t b) { return b != kErased; });
    if (hit != piece.begin() + static_cast<std::ptrdiff_t>(n))
      return static_cast<std::uint32_t>(at + static_cast<std::uint64_t>(hit - piece.begin()));
    at += n;
  }
  return area_end;
}

}  // namespace tolvex
