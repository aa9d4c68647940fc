#include "lzh/match_chains.h"

#include <bit>
#include <cstring>

namespace tolvex {
namespace {

using lh5::kMaxMatch;
using lh5::kWindowSize;

// Candidates looked at per search: past this the matches found grow little
// and the time much. Once a match this long is found a quarter is left.
constexpr unsigned kChainLimit = 192;
constexpr unsigned kGoodLength = 64;

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

unsigned Hash4(std::uint32_t four) { return (four * 2654435761u) >> (32 - kHashBits); }
unsigned Hash3(std::uint32_t four) {
  return ((four & 0xFFFFFF) * 2246822519u) >> (32 - kShortHashBits);
}

// Bytes a and b have in common from the start, at most limit. Reads up to
// 8 bytes past limit, which the text array's tail leaves room for.
unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  unsigned len = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (len < limit) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + len, 8);
      std::memcpy(&y, b + len, 8);
      const std::uint64_t diff = x ^ y;
      if (diff != 0) {
        len += static_cast<unsigned>(std::countr_zero(diff)) / 8;
        break;
      }
      len += 8;
    }
  } else {
    while (len < limit && a[len] == b[len]) ++len;
  }
  return len < limit ? len : limit;
}

struct Newest {
  std::uint32_t three;         // newest earlier position whose three bytes hash alike
  std::uint32_t three_before;  // the one before it
  std::uint32_t four;          // the same for four bytes: the head of the chain walked
};

// Enters position at (text index pos) in both tables.
Newest Enter(MatchFinder& f, std::uint32_t at, std::uint32_t four) {
  const unsigned h3 = Hash3(four);
  const unsigned h4 = Hash4(four);
  const Newest newest{f.short_head[h3], f.short_before[h3], f.head[h4]};
  f.short_before[h3] = newest.three;
  f.short_head[h3] = at;
  f.head[h4] = at;
  f.earlier[at & (kWindowSize - 1)] = newest.four;
  return newest;
}

}  // namespace

void ResetMatches(MatchFinder& f) {
  f.text_base = 0;
  f.first = kWindowSize;
  f.head.fill(0);  // below first: no position
  f.short_head.fill(0);
  f.short_before.fill(0);
}

void SlideMatches(MatchFinder& f) { f.text_base += kWindowSize; }

void FindMatch(MatchFinder& f) {
  const std::uint8_t* const cur = &f.text[f.pos];
  const std::uint32_t at = f.text_base + f.pos;
  const std::uint32_t four = Load32(cur);
  const Newest newest = Enter(f, at, four);
  // Distances run to 8191: a match begins at most 8192 positions back.
  const std::uint32_t lowest = at - kWindowSize > f.first ? at - kWindowSize : f.first;
  unsigned best = 0;
  unsigned best_pos = 0;
  // A three-byte match is only looked for at the two newest places whose
  // three bytes hash alike: a longer one is found along the four-byte chain.
  for (const std::uint32_t place : {newest.three, newest.three_before}) {
    if (place < lowest || best != 0) continue;
    const std::uint8_t* const there = &f.text[place - f.text_base];
    if (((Load32(there) ^ four) & 0xFFFFFF) == 0) {
      best = CommonLength(cur, there, kMaxMatch);
      best_pos = place - f.text_base;
    }
  }
  std::uint32_t candidate = newest.four;
  for (unsigned walk = kChainLimit; candidate >= lowest && best < kMaxMatch && walk > 0; --walk) {
    const std::uint8_t* const there = &f.text[candidate - f.text_base];
    // A candidate can only do better when it agrees at the byte where the
    // best so far ends.
    if (there[best] == cur[best] && Load32(there) == four) {
      const unsigned len = CommonLength(cur, there, kMaxMatch);
      if (len > best) {
        best = len;
        best_pos = candidate - f.text_base;
        if (len >= kGoodLength) walk = (walk + 3) / 4;
      }
    }
    const std::uint32_t next = f.earlier[candidate & (kWindowSize - 1)];
    if (next >= candidate) break;  // the slot was taken by a newer position
    candidate = next;
  }
  f.match_len = best >= lh5::kMinMatch ? best : 0;
  f.match_pos = best_pos;
}

void EnterPosition(MatchFinder& f) { Enter(f, f.text_base + f.pos, Load32(&f.text[f.pos])); }

}  // namespace tolvex
