/*
 * Finds the longest earlier match for a position by walking a trie whose leaves are window
 * positions and whose internal nodes stand for shared prefixes. Nodes are plain indexes: 1 to 8191
 * are internal nodes and 8192 to 16383 leaves; the 256 roots reuse numbers from 8192 up, but only
 * as parents and as indexes into node. ResetTrie must run first; after that StepPosition drops the
 * oldest leaf and enters the new one. match_pos and match_len carry over between insertions, so a
 * long match lets the next search start deep in the trie.
 */
#include "lzh/match_trie.h"

#include <bit>
#include <cstring>

namespace tolvex {
namespace {

using lh5::kMaxMatch;
using lh5::kWindowSize;

// Slot 0 means "no node" and doubles as scratch space: chain updates may write to link[0] and
// prev[0] without checking for the end of a chain.
constexpr std::uint16_t kNone = 0;

unsigned ChainHead(unsigned q, std::uint8_t c) {
  const unsigned mix = (q * 2654435761u) >> (32 - kChainHeadBits);
  return kChainHeadBase + ((mix + c) & (kChainHeads - 1));
}

// Position stored at a node, made a position before trie.pos.
unsigned Earlier(unsigned stored, unsigned pos) {
  // With pos 8200, a stored 8300 belongs to the previous pass of the window and becomes 108.
  return stored >= pos ? stored - kWindowSize : stored;
}

unsigned FindChild(MatchTrie& t, unsigned q, std::uint8_t c) {
  unsigned r = t.link[ChainHead(q, c)].next;
  // Ends the loop below at slot 0 when the chain holds no child of q, so a failed search returns
  // kNone.
  t.link[kNone].parent = static_cast<std::uint16_t>(q);  // sentinel
  while (t.link[r].parent != q) r = t.link[r].next;
  return r;
}

void AddChild(MatchTrie& t, unsigned q, std::uint8_t c, unsigned r) {
  const unsigned head = ChainHead(q, c);
  const unsigned old_first = t.link[head].next;
  t.link[head].next = static_cast<std::uint16_t>(r);
  t.link[r].next = static_cast<std::uint16_t>(old_first);
  t.prev[old_first] = static_cast<std::uint16_t>(r);
  t.prev[r] = static_cast<std::uint16_t>(head);
  t.link[r].parent = static_cast<std::uint16_t>(q);
  ++t.node[q].child_count;
}

// Puts node replacement where node is in its sibling chain.
void TakePlace(MatchTrie& t, unsigned node, unsigned replacement) {
  const unsigned before = t.prev[node];
  t.prev[replacement] = static_cast<std::uint16_t>(before);
  t.link[before].next = static_cast<std::uint16_t>(replacement);
  const unsigned after = t.link[node].next;
  t.link[replacement].next = static_cast<std::uint16_t>(after);
  t.prev[after] = static_cast<std::uint16_t>(replacement);
}

// Compares a and b from len up to limit; len ends at the first difference
// (false) or at limit (true). Reads up to 8 bytes past limit, which the text
// array's tail leaves room for.
bool MatchEdge(const std::uint8_t* a, const std::uint8_t* b, unsigned& len, unsigned limit) {
  // In little-endian order the lowest set bit of the XOR lies in the first differing byte: 24 to
  // 31 trailing zeros mean three equal bytes.
  if constexpr (std::endian::native == std::endian::little) {
    while (len < limit) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + len, 8);
      std::memcpy(&y, b + len, 8);
      const std::uint64_t diff = x ^ y;
      if (diff == 0) {
        len += 8;
        continue;
      }
      len += static_cast<unsigned>(std::countr_zero(diff)) / 8;
      if (len < limit) return false;
    }
    // The steps of eight can overshoot, and a difference beyond limit does not count, so len is
    // pulled back to limit.
    len = limit;
    return true;
  } else {
    for (; len < limit; ++len)
      if (a[len] != b[len]) return false;
    return true;
  }
}

// Breaks the edge to old after match_len bytes: a free node takes old's place, and old and the new
// leaf hang below it under the bytes in which they differ. match_len is below the edge's limit,
// hence at most 255, and fits in level.
void SplitEdge(MatchTrie& t, unsigned old) {
  const unsigned node = t.free_node;
  t.free_node = t.link[node].next;
  t.node[node].child_count = 0;
  TakePlace(t, old, node);
  t.link[node].parent = t.link[old].parent;
  t.node[node].level = static_cast<std::uint8_t>(t.match_len);
  t.node[node].position = static_cast<std::uint16_t>(t.pos);
  AddChild(t, node, t.text[t.match_pos + t.match_len], old);
  AddChild(t, node, t.text[t.pos + t.match_len], t.pos);
}

}  // namespace

void ResetTrie(MatchTrie& t) {
  for (unsigned i = kWindowSize; i < kWindowSize + kTrieRoots; ++i) {
    t.node[i].level = 1;
    t.node[i].position = kNone;
  }
  // A leaf without a parent is not in the trie, which lets DeletePosition skip it.
  for (unsigned i = kWindowSize; i < 2 * kWindowSize; ++i) t.link[i].parent = kNone;
  t.free_node = 1;
  for (unsigned i = 1; i < kWindowSize - 1; ++i) t.link[i].next = static_cast<std::uint16_t>(i + 1);
  t.link[kWindowSize - 1].next = kNone;
  for (unsigned i = kChainHeadBase; i < kNextSlots; ++i) t.link[i].next = kNone;
}

void InsertPosition(MatchTrie& t) {
  unsigned q;
  unsigned r;
  if (t.match_len >= 4) {
    // This position matches at least match_len - 1 bytes where the previous
    // match went on: start from that match's node instead of the root.
    --t.match_len;
    // match_pos may have been lowered by 8192; the OR turns it back into a leaf number, so 100
    // gives leaf 8293.
    r = (t.match_pos + 1) | kWindowSize;
    while ((q = t.link[r].parent) == kNone) r = t.link[r].next;
    // Climbs until q is shallower than the known match and r is the child below it. Roots have
    // level 1 and match_len is at least 3 here, so the climb ends at a root at the latest.
    while (t.node[q].level >= t.match_len) {
      r = q;
      q = t.link[q].parent;
    }
    unsigned up = q;
    // Flagged nodes take the new position and lose the flag; the first unflagged one takes both.
    // An update thus moves up only part of the way each time. Roots hold no flag and stop it.
    while (t.node[up].position & kPercolateFlag) {
      t.node[up].position = static_cast<std::uint16_t>(t.pos);
      up = t.link[up].parent;
    }
    if (up < kWindowSize) t.node[up].position = static_cast<std::uint16_t>(t.pos | kPercolateFlag);
  } else {
    q = t.text[t.pos] + kWindowSize;
    const std::uint8_t c = t.text[t.pos + 1];
    if ((r = FindChild(t, q, c)) == kNone) {
      AddChild(t, q, c, t.pos);
      t.match_len = 1;
      return;
    }
    t.match_len = 2;
  }
  for (;;) {
    unsigned limit;
    if (r >= kWindowSize) {
      limit = kMaxMatch;
      t.match_pos = r;
    } else {
      limit = t.node[r].level;
      t.match_pos = t.node[r].position & ~kPercolateFlag;
    }
    // A position not before pos dates from the previous pass, whose text lies 8192 bytes lower.
    if (t.match_pos >= t.pos) t.match_pos -= kWindowSize;
    if (!MatchEdge(&t.text[t.pos], &t.text[t.match_pos], t.match_len, limit)) {
      SplitEdge(t, r);
      return;
    }
    // Internal levels stay below 256, so r is a leaf here, and q is still its parent.
    if (t.match_len >= kMaxMatch) break;
    t.node[r].position = static_cast<std::uint16_t>(t.pos);
    q = r;
    const std::uint8_t c = t.text[t.pos + t.match_len];
    if ((r = FindChild(t, q, c)) == kNone) {
      AddChild(t, q, c, t.pos);
      return;
    }
    // The child was found by this byte, so it already counts as matched.
    ++t.match_len;
  }
  // A full-length match: the new leaf replaces the old one, which keeps a
  // link to it for the shortcut above.
  TakePlace(t, r, t.pos);
  t.link[t.pos].parent = static_cast<std::uint16_t>(q);
  t.link[r].parent = kNone;
  t.link[r].next = static_cast<std::uint16_t>(t.pos);
}

void DeletePosition(MatchTrie& t) {
  const unsigned leaf = t.pos;
  if (t.link[leaf].parent == kNone) return;
  const unsigned before = t.prev[leaf];
  const unsigned after = t.link[leaf].next;
  t.link[before].next = static_cast<std::uint16_t>(after);
  t.prev[after] = static_cast<std::uint16_t>(before);
  const unsigned r = t.link[leaf].parent;
  t.link[leaf].parent = kNone;
  if (r >= kWindowSize || --t.node[r].child_count > 1) return;

  // r is left with one child and goes; hand its newest position upward.
  const unsigned first = Earlier(t.node[r].position & ~kPercolateFlag, t.pos);
  // Carries the newest known position up through the flagged ancestors, clearing their flags, and
  // flags the first unflagged one. Comparison needs the lowered values; the OR with kWindowSize
  // restores the stored form, 108 becoming 8300 again.
  unsigned newest = first;
  unsigned q = t.link[r].parent;
  unsigned u;
  while ((u = t.node[q].position) & kPercolateFlag) {
    u = Earlier(u & ~kPercolateFlag, t.pos);
    if (u > newest) newest = u;
    t.node[q].position = static_cast<std::uint16_t>(newest | kWindowSize);
    q = t.link[q].parent;
  }
  if (q < kWindowSize) {
    u = Earlier(u, t.pos);
    if (u > newest) newest = u;
    t.node[q].position = static_cast<std::uint16_t>(newest | kWindowSize | kPercolateFlag);
  }

  const unsigned s = FindChild(t, r, t.text[first + t.node[r].level]);
  // s must leave its own chain before TakePlace overwrites its links with those of r.
  const unsigned s_before = t.prev[s];
  const unsigned s_after = t.link[s].next;
  t.link[s_before].next = static_cast<std::uint16_t>(s_after);
  t.prev[s_after] = static_cast<std::uint16_t>(s_before);
  TakePlace(t, r, s);
  t.link[s].parent = t.link[r].parent;
  t.link[r].parent = kNone;
  t.link[r].next = static_cast<std::uint16_t>(t.free_node);
  t.free_node = r;
}

// The new leaf has the same number as the one 8192 positions back, so the old one must go first.
[[gnu::flatten]] void StepPosition(MatchTrie& t) {
  DeletePosition(t);
  InsertPosition(t);
}

}  // namespace tolvex
