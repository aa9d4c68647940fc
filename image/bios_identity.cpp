#include "image/bios_identity.h"

#include <algorithm>

#include "image/byte_sums.h"

namespace tolvex {
namespace {

bool Printable(std::uint8_t b) { return b >= 0x20 && b < 0x7F; }
bool Digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

std::optional<std::string> IdAt(std::span<const std::uint8_t> bios) {
  if (bios.size() <= kBiosIdPlace) return std::nullopt;
  const auto text =
      bios.subspan(kBiosIdPlace, std::min(bios.size() - kBiosIdPlace, kMaxBiosIdLength + 1));
  const auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
  if (nul == text.end() || nul == text.begin() || !std::all_of(text.begin(), nul, Printable))
    return std::nullopt;
  return std::string(text.begin(), nul);
}

std::optional<std::string> DateAt(std::span<const std::uint8_t> bios) {
  if (bios.size() < kBiosDateFromEnd) return std::nullopt;
  const auto date = bios.subspan(bios.size() - kBiosDateFromEnd, kBiosDateLength);
  for (std::size_t i = 0; i < kBiosDateLength; ++i)
    if (i % 3 == 2 ? date[i] != '/' : !Digit(date[i])) return std::nullopt;
  return std::string(date.begin(), date.end());
}

}  // namespace

BiosIdentity ReadBiosIdentity(std::span<const std::uint8_t> system_bios) {
  BiosIdentity identity;
  identity.id = IdAt(system_bios);
  identity.date = DateAt(system_bios);
  identity.f000_sum_zero = system_bios.size() >= kF000SegmentSize &&
                           (SumOfBytes(system_bios.last(kF000SegmentSize)) & 0xFF) == 0;
  return identity;
}

}  // namespace tolvex
