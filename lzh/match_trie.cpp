#include "lzh/match_trie.h"

namespace tolvex {
namespace {

using lh5::kMaxMatch;
using lh5::kWindowSize;

constexpr std::uint16_t kNone = 0;

unsigned ChainHead(unsigned q, std::uint8_t c) { return q + kChainHeadStride * c + kChainHeadBase; }

// Position stored at a node, made a position before trie.pos.
unsigned Earlier(unsigned stored, unsigned pos) {
  return stored >= pos ? stored - kWindowSize : stored;
}

unsigned FindChild(MatchTrie& t, unsigned q, std::uint8_t c) {
  unsigned r = t.next[ChainHead(q, c)];
  t.parent[kNone] = static_cast<std::uint16_t>(q);  // sentinel
  while (t.parent[r] != q) r = t.next[r];
  return r;
}

void AddChild(MatchTrie& t, unsigned q, std::uint8_t c, unsigned r) {
  const unsigned head = ChainHead(q, c);
  const unsigned old_first = t.next[head];
  t.next[head] = static_cast<std::uint16_t>(r);
  t.next[r] = static_cast<std::uint16_t>(old_first);
  t.prev[old_first] = static_cast<std::uint16_t>(r);
  t.prev[r] = static_cast<std::uint16_t>(head);
  t.parent[r] = static_cast<std::uint16_t>(q);
  ++t.child_count[q];
}

// Puts node replacement where node is in its sibling chain.
void TakePlace(MatchTrie& t, unsigned node, unsigned replacement) {
  const unsigned before = t.prev[node];
  t.prev[replacement] = static_cast<std::uint16_t>(before);
  t.next[before] = static_cast<std::uint16_t>(replacement);
  const unsigned after = t.next[node];
  t.next[replacement] = static_cast<std::uint16_t>(after);
  t.prev[after] = static_cast<std::uint16_t>(replacement);
}

void SplitEdge(MatchTrie& t, unsigned old) {
  const unsigned node = t.free_node;
  t.free_node = t.next[node];
  t.child_count[node] = 0;
  TakePlace(t, old, node);
  t.parent[node] = t.parent[old];
  t.level[node] = static_cast<std::uint8_t>(t.match_len);
  t.position[node] = static_cast<std::uint16_t>(t.pos);
  AddChild(t, node, t.text[t.match_pos + t.match_len], old);
  AddChild(t, node, t.text[t.pos + t.match_len], t.pos);
}

}  // namespace

void ResetTrie(MatchTrie& t) {
  for (unsigned i = kWindowSize; i < kWindowSize + kTrieRoots; ++i) {
    t.level[i] = 1;
    t.position[i] = kNone;
  }
  for (unsigned i = kWindowSize; i < 2 * kWindowSize; ++i) t.parent[i] = kNone;
  t.free_node = 1;
  for (unsigned i = 1; i < kWindowSize - 1; ++i) t.next[i] = static_cast<std::uint16_t>(i + 1);
  t.next[kWindowSize - 1] = kNone;
  for (unsigned i = kChainHeadBase; i < kNextSlots; ++i) t.next[i] = kNone;
}

void InsertPosition(MatchTrie& t) {
  unsigned q;
  unsigned r;
  if (t.match_len >= 4) {
    // This position matches at least match_len - 1 bytes where the previous
    // match went on: start from that match's node instead of the root.
    --t.match_len;
    r = (t.match_pos + 1) | kWindowSize;
    while ((q = t.parent[r]) == kNone) r = t.next[r];
    while (t.level[q] >= t.match_len) {
      r = q;
      q = t.parent[q];
    }
    unsigned up = q;
    while (t.position[up] & kPercolateFlag) {
      t.position[up] = static_cast<std::uint16_t>(t.pos);
      up = t.parent[up];
    }
    if (up < kWindowSize) t.position[up] = static_cast<std::uint16_t>(t.pos | kPercolateFlag);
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
      limit = t.level[r];
      t.match_pos = t.position[r] & ~kPercolateFlag;
    }
    if (t.match_pos >= t.pos) t.match_pos -= kWindowSize;
    const std::uint8_t* a = &t.text[t.pos];
    const std::uint8_t* b = &t.text[t.match_pos];
    while (t.match_len < limit) {
      if (a[t.match_len] != b[t.match_len]) {
        SplitEdge(t, r);
        return;
      }
      ++t.match_len;
    }
    if (t.match_len >= kMaxMatch) break;
    t.position[r] = static_cast<std::uint16_t>(t.pos);
    q = r;
    const std::uint8_t c = t.text[t.pos + t.match_len];
    if ((r = FindChild(t, q, c)) == kNone) {
      AddChild(t, q, c, t.pos);
      return;
    }
    ++t.match_len;
  }
  // A full-length match: the new leaf replaces the old one, which keeps a
  // link to it for the shortcut above.
  TakePlace(t, r, t.pos);
  t.parent[t.pos] = static_cast<std::uint16_t>(q);
  t.parent[r] = kNone;
  t.next[r] = static_cast<std::uint16_t>(t.pos);
}

void DeletePosition(MatchTrie& t) {
  const unsigned leaf = t.pos;
  if (t.parent[leaf] == kNone) return;
  const unsigned before = t.prev[leaf];
  const unsigned after = t.next[leaf];
  t.next[before] = static_cast<std::uint16_t>(after);
  t.prev[after] = static_cast<std::uint16_t>(before);
  const unsigned r = t.parent[leaf];
  t.parent[leaf] = kNone;
  if (r >= kWindowSize || --t.child_count[r] > 1) return;

  // r is left with one child and goes; hand its newest position upward.
  const unsigned first = Earlier(t.position[r] & ~kPercolateFlag, t.pos);
  unsigned newest = first;
  unsigned q = t.parent[r];
  unsigned u;
  while ((u = t.position[q]) & kPercolateFlag) {
    u = Earlier(u & ~kPercolateFlag, t.pos);
    if (u > newest) newest = u;
    t.position[q] = static_cast<std::uint16_t>(newest | kWindowSize);
    q = t.parent[q];
  }
  if (q < kWindowSize) {
    u = Earlier(u, t.pos);
    if (u > newest) newest = u;
    t.position[q] = static_cast<std::uint16_t>(newest | kWindowSize | kPercolateFlag);
  }

  const unsigned s = FindChild(t, r, t.text[first + t.level[r]]);
  const unsigned s_before = t.prev[s];
  const unsigned s_after = t.next[s];
  t.next[s_before] = static_cast<std::uint16_t>(s_after);
  t.prev[s_after] = static_cast<std::uint16_t>(s_before);
  TakePlace(t, r, s);
  t.parent[s] = t.parent[r];
  t.parent[r] = kNone;
  t.next[r] = static_cast<std::uint16_t>(t.free_node);
  t.free_node = r;
}

}  // namespace tolvex
