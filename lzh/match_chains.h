// The encoder's match search: chains of the earlier positions whose next
// four bytes hash alike, newest first, over the last 8192 positions, and the
// two newest positions of each three-byte hash.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/lh5_format.h"

namespace tolvex {

inline constexpr unsigned kTextSize = 2 * lh5::kWindowSize + lh5::kMaxMatch;  // 16640
inline constexpr unsigned kCompareSlack = 8;
inline constexpr unsigned kHashBits = 15;
inline constexpr unsigned kShortHashBits = 16;

struct MatchFinder {
  // Input window: 8192 positions of history, 8192 current ones, 256 ahead.
  // Past the end: slack for eight-byte compares near the window's end.
  std::array<std::uint8_t, kTextSize + kCompareSlack> text{};
  // Positions count from the start of the input plus 8192 and never go
  // back when the window slides (module data is at most 4 GB), so that a
  // slide rewrites no chain.
  std::array<std::uint32_t, 1u << kHashBits> head{};  // newest position of each 4-byte hash
  std::array<std::uint32_t, 1u << kShortHashBits> short_head{};    // of each 3-byte hash
  std::array<std::uint32_t, 1u << kShortHashBits> short_before{};  // and the one before
  std::array<std::uint32_t, lh5::kWindowSize> earlier{};  // the one before, by position mod 8192
  std::uint32_t text_base = 0;                            // position of text[0]
  std::uint32_t first = 0;                                // position of the input's first byte

  unsigned pos = 0;        // current text index, 8192 to 16383
  unsigned match_pos = 0;  // text index where the match found for pos begins
  unsigned match_len = 0;  // its length: 0 (none) or 3 to 256
  int remaining = 0;       // input bytes from pos on that are still to code
};

// Empties the chains for an input whose first byte is at text index 8192.
void ResetMatches(MatchFinder& f);

// After the window slid down by 8192 bytes.
void SlideMatches(MatchFinder& f);

// Finds the longest match for f.pos within a bounded walk (the newest of
// equal length) and enters the position.
void FindMatch(MatchFinder& f);

// Enters f.pos without a search: a position inside a match being coded.
void EnterPosition(MatchFinder& f);

}  // namespace tolvex
