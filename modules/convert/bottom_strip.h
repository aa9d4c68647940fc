// The strip painted into the last 16 rows of a logo canvas: a thin frame with
// a dotted rule and small diamonds, in colour indices 0 and 1 only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvex {

inline constexpr std::size_t kStripWidth = 640;
inline constexpr std::size_t kStripRows = 16;
inline constexpr std::size_t kStripBytes = kStripWidth * kStripRows;  // 10,240

// The strip expanded from its (value, count) runs, top row first.
const std::array<std::uint8_t, kStripBytes>& BottomStrip();

}  // namespace tolvex
