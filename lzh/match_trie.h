// The encoder's match search: a trie over the suffixes of the last 8192
// positions, with deferred ("percolated") position updates.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/lh5_format.h"

namespace tolvex {

inline constexpr unsigned kTextSize = 2 * lh5::kWindowSize + lh5::kMaxMatch;  // 16640
inline constexpr unsigned kTrieRoots = 256;
inline constexpr unsigned kNodeSlots = lh5::kWindowSize + kTrieRoots;  // internal nodes + roots
inline constexpr unsigned kLinkSlots = 2 * lh5::kWindowSize;           // internal nodes + leaves
inline constexpr unsigned kChainHeadBase = 2 * lh5::kWindowSize;       // 16384
// Head slot of the chain of node q's children for byte c: q + 16 c + 16384.
inline constexpr unsigned kChainHeadStride = 1u << (lh5::kWindowBits - 9);
inline constexpr unsigned kNextSlots =
    3 * lh5::kWindowSize + (lh5::kWindowSize / 512 + 1) * 255 + 1;  // 28912
inline constexpr std::uint16_t kPercolateFlag = 0x8000;

struct MatchTrie {
  // Input window: 8192 positions of history, 8192 current ones, 256 ahead.
  std::array<std::uint8_t, kTextSize> text{};
  std::array<std::uint8_t, kNodeSlots> level{};
  std::array<std::uint8_t, kNodeSlots> child_count{};
  std::array<std::uint16_t, kNodeSlots> position{};
  std::array<std::uint16_t, kLinkSlots> parent{};
  std::array<std::uint16_t, kLinkSlots> prev{};
  std::array<std::uint16_t, kNextSlots> next{};

  unsigned pos = 0;        // current position, 8192 to 16383
  unsigned match_pos = 0;  // where the longest match for pos begins
  unsigned match_len = 0;  // its length
  unsigned free_node = 0;  // head of the free list of internal nodes
  int remaining = 0;       // input bytes from pos on that are still to code
};

// Empties the trie (the text is left as it is).
void ResetTrie(MatchTrie& trie);

// Finds the longest match for trie.pos (given trie.match_len from the
// previous position) and enters the position.
void InsertPosition(MatchTrie& trie);

// Removes the leaf of trie.pos: the suffix that began 8192 positions back.
void DeletePosition(MatchTrie& trie);

}  // namespace tolvex
