// What the decoded System BIOS says about itself: the BIOS ID string, the
// line the board prints at the bottom of its POST screen, and the BIOS date.
// The one reader of both, for the listings and for the run that rewrites the
// ID string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tolvex {

// Where the boards keep the ID string in the decoded System BIOS: NUL-ended,
// printable ASCII.
inline constexpr std::uint32_t kBiosIdPlace = 0x1EC71;
// The longest ID string looked for; the factory ones are far shorter.
inline constexpr std::size_t kMaxBiosIdLength = 128;
// The date "MM/DD/YY" lies this many bytes before the end of the decoded
// System BIOS (the top of the F000 segment).
inline constexpr std::size_t kBiosDateFromEnd = 11;
inline constexpr std::size_t kBiosDateLength = 8;
// The top 64 KB, the F000 segment once the BIOS is in memory.
inline constexpr std::size_t kF000SegmentSize = 0x10000;

struct BiosIdentity {
  // Nothing when no NUL-ended printable string of at most kMaxBiosIdLength
  // bytes (and at least one) lies at kBiosIdPlace.
  std::optional<std::string> id;
  std::optional<std::string> date;  // nothing when the bytes do not read MM/DD/YY
  // The last 64 KB sum to 0 (8-bit); false for a module shorter than that.
  bool f000_sum_zero = false;
};

BiosIdentity ReadBiosIdentity(std::span<const std::uint8_t> system_bios);

}  // namespace tolvex
