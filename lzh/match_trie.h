// The encoder's match search: a trie over the suffixes of the last 8192
// positions, with deferred ("percolated") position updates.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/lh5_format.h"

namespace tolvex {

inline constexpr unsigned kTextSize = 2 * lh5::kWindowSize + lh5::kMaxMatch;  // 16640
inline constexpr unsigned kCompareSlack = 8;
inline constexpr unsigned kTrieRoots = 256;
inline constexpr unsigned kNodeSlots = lh5::kWindowSize + kTrieRoots;  // internal nodes + roots
inline constexpr unsigned kLinkSlots = 2 * lh5::kWindowSize;           // internal nodes + leaves
inline constexpr unsigned kChainHeadBase = 2 * lh5::kWindowSize;       // 16384
// Chains of children: node q's child for byte c is found in the chain whose
// head slot is kChainHeadBase + (mix(q) + c) mod kChainHeads. For one q each
// byte has its own slot, so a child is recognised by its parent alone; the
// spread of mix keeps chains short. (Which chain a child sits in has no
// effect on the matches found.)
inline constexpr unsigned kChainHeadBits = 15;
inline constexpr unsigned kChainHeads = 1u << kChainHeadBits;
inline constexpr unsigned kNextSlots = kChainHeadBase + kChainHeads;
static_assert(kNextSlots <= 0x10000, "head slots are stored in 16-bit prev entries");
inline constexpr std::uint16_t kPercolateFlag = 0x8000;

struct MatchTrie {
  // Input window: 8192 positions of history, 8192 current ones, 256 ahead.
  // Past the end: slack for eight-byte compares near the window's end.
  std::array<std::uint8_t, kTextSize + kCompareSlack> text{};
  // Per internal node and root. Fields read together sit together.
  struct Node {
    std::uint16_t position;  // a recent position through the node; bit 15: percolating
    std::uint8_t level;      // depth of the node's prefix in bytes
    std::uint8_t child_count;
  };
  std::array<Node, kNodeSlots> node{};
  // Per internal node and leaf: parent and next element of its sibling
  // chain (for a free node the next free one; for a leaf that a newer equal
  // suffix replaced, that leaf). Past the nodes: chain heads (next only).
  struct Link {
    std::uint16_t parent;
    std::uint16_t next;
  };
  std::array<Link, kNextSlots> link{};
  std::array<std::uint16_t, kLinkSlots> prev{};  // previous element, or the head slot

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

// Moves the trie on by one position: DeletePosition, then InsertPosition,
// both inlined into one body (the encoder calls this once per input byte).
void StepPosition(MatchTrie& trie);

}  // namespace tolvex
