// The decoder's one-load entries against the canonical code itself: every
// 16-bit window of look-ahead gives the symbol, the bits and, where a second
// code fits, the literal pair or the match's distance that the codes' own
// definition gives.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lzh/decode_entry.h"
#include "lzh/decode_table.h"
#include "lzh/lh5_format.h"

namespace tolvex {
namespace {

using namespace lh5;

// The symbol and length that the canonical code of len gives to each 16-bit
// window (length 0: none).
struct Reference {
  std::vector<std::uint16_t> symbol = std::vector<std::uint16_t>(1u << 16, 0);
  std::vector<std::uint8_t> length = std::vector<std::uint8_t>(1u << 16, 0);
};

Reference Canonical(const std::vector<std::uint8_t>& len) {
  Reference ref;
  unsigned code = 0;  // left-aligned to 16 bits, by length then symbol
  for (unsigned l = 1; l <= kMaxCodeLength; ++l)
    for (unsigned s = 0; s < len.size(); ++s) {
      if (len[s] != l) continue;
      for (unsigned w = code; w < code + (1u << (16 - l)); ++w) {
        ref.symbol[w] = static_cast<std::uint16_t>(s);
        ref.length[w] = static_cast<std::uint8_t>(l);
      }
      code += 1u << (16 - l);
    }
  return ref;
}

// Lengths of a complete code: the given ones, then count codes of length
// fill, then the rest of the space in the fewest codes, over the next
// symbols without a length.
std::vector<std::uint8_t> Complete(unsigned alphabet, std::vector<std::uint8_t> len,
                                   unsigned fill = 0, unsigned count = 0) {
  len.resize(alphabet, 0);
  unsigned left = 1u << 16;
  for (std::uint8_t l : len)
    if (l != 0) left -= 1u << (16 - l);
  unsigned s = 0;
  auto give = [&](unsigned l) {
    while (len.at(s) != 0) ++s;
    len[s] = static_cast<std::uint8_t>(l);
    left -= 1u << (16 - l);
  };
  for (unsigned i = 0; i < count; ++i) give(fill);
  while (left != 0) {
    unsigned l = 1;
    while ((1u << (16 - l)) > left) ++l;
    give(l);
  }
  return len;
}

struct Case {
  const char* name;
  std::vector<std::uint8_t> len;
};

std::vector<Case> LiteralCases() {
  std::vector<Case> cases;
  // Short literal codes, with match codes between them: pairs of every split.
  cases.push_back({"short literals", Complete(kCodeSymbols, {2, 3, 0, 4, 5, 6, 7})});
  std::vector<std::uint8_t> mixed(kCodeSymbols, 0);
  mixed[0] = 3;
  mixed[256] = 3;  // a match as short as the shortest literal
  mixed['a'] = 4;
  mixed[300] = 5;
  mixed['b'] = 6;
  cases.push_back({"matches among short codes", Complete(kCodeSymbols, mixed)});
  // Deep: codes of every length to 16, many sharing sub-tables.
  std::vector<std::uint8_t> deep(kCodeSymbols, 0);
  for (unsigned s = 0; s < 15; ++s) deep[s * 33] = static_cast<std::uint8_t>(s + 1);
  cases.push_back({"every length", Complete(kCodeSymbols, deep)});
  // 300 codes of 16 bits: a sub-table for every 16 of them.
  std::vector<std::uint8_t> wide(kCodeSymbols, 0);
  wide['x'] = 1;
  cases.push_back({"many sub-tables", Complete(kCodeSymbols, wide, 16, 300)});
  // 508 codes of 9 bits, none short enough for a pair.
  cases.push_back({"flat", Complete(kCodeSymbols, {}, 9, 508)});
  return cases;
}

// The distance code after a match: lengths, or one class sent alone (no bits).
struct DistanceCase {
  const char* name;
  std::vector<std::uint8_t> len;
  unsigned only = 0;
};

std::vector<DistanceCase> DistanceCases() {
  return {
      {"short distances", Complete(kDistanceClasses, {1, 2, 3}), 0},
      {"every distance length",
       Complete(kDistanceClasses, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), 0},
      {"flat distances", Complete(kDistanceClasses, {}, 4, 12), 0},
      {"distance 0 alone", {}, 0},
      {"class 13 alone", {}, 13},
  };
}

unsigned DistanceBase(unsigned k) { return k > 1 ? 1u << (k - 1) : k; }

TEST(DecodeEntries, EveryWindowOfALiteralCodeDecodesAsTheCodeSays) {
  std::vector<std::uint32_t> entries(kLiteralEntries);
  std::vector<std::uint32_t> distances(kDistanceEntries);
  CanonicalOrder order;
  CanonicalOrder distance_order;
  for (const Case& c : LiteralCases()) {
    const Reference ref = Canonical(c.len);
    for (const DistanceCase& dc : DistanceCases()) {
      ASSERT_TRUE(OrderCode(kCodeSymbols, c.len.data(), order)) << c.name;
      if (dc.len.empty()) {
        FillDistanceEntries(dc.only, distances.data(), distance_order);
      } else {
        ASSERT_TRUE(BuildDistanceEntries(dc.len.data(), distances.data(), distance_order));
      }
      ASSERT_TRUE(BuildLiteralEntries(order, distance_order, entries.data())) << c.name;
      const Reference dref = dc.len.empty() ? Reference{} : Canonical(dc.len);
      for (unsigned w = 0; w < (1u << 16); ++w) {
        std::uint32_t e = entries[w >> (16 - kLiteralEntryBits)];
        if (EntryKind(e) == kKindSub) e = entries[(e >> 16) + (w & ((1u << kLiteralSubBits) - 1))];
        const unsigned symbol = ref.symbol[w];
        const unsigned length = ref.length[w];
        const unsigned rest = (w << length) & 0xFFFF;  // the bits after the code
        const std::string at =
            std::string(c.name) + ", " + dc.name + ", window " + std::to_string(w);
        ASSERT_NE(EntryKind(e), kKindSub) << at;
        // Without the careful mark the step is one the decoder takes with
        // no check: bits taken, and a match of at most 16 bytes from 16
        // back or more, whose one 16-byte copy reads none of its own bytes.
        if ((e & kCarefulStep) == 0) {
          ASSERT_GT(EntryLength(e), 0u) << at;
          if (symbol >= kLiteralCount) {
            ASSERT_NE(e & kJoinedDistance, 0u) << at;
            ASSERT_LE(MatchLength(e), 16u) << at;
            ASSERT_GE(DistanceBase(dc.len.empty() ? dc.only : dref.symbol[rest]), 16u) << at;
          }
        }
        if (symbol >= kLiteralCount) {
          ASSERT_EQ(EntryKind(e), kKindMatch) << at;
          ASSERT_EQ(MatchLength(e), symbol - kLengthSymbolBias) << at;
          const unsigned k = dc.len.empty() ? dc.only : dref.symbol[rest];
          const unsigned k_length = dc.len.empty() ? 0 : dref.length[rest];
          const bool joined = length + k_length <= kLiteralEntryBits;
          ASSERT_EQ((e & kJoinedDistance) != 0, joined) << at;
          if (!joined) {
            ASSERT_EQ(EntryLength(e), length) << at;
            continue;
          }
          const unsigned extra = k > 1 ? k - 1 : 0;
          ASSERT_EQ(JoinedCodeLength(e), length) << at;
          ASSERT_EQ(EntryLength(e), length + k_length + extra) << at;
          // The extra bits follow both codes, in the window's next bits.
          const unsigned taken = length + k_length;
          for (const unsigned v : {0u, (1u << extra) - 1, (1u << extra) / 3}) {
            std::uint64_t before = std::uint64_t{w} << 48;
            if (extra > 0) {
              before &= ~(((std::uint64_t{1} << extra) - 1) << (64 - taken - extra));
              before |= std::uint64_t{v} << (64 - taken - extra);
            }
            ASSERT_EQ(JoinedOffset(e, before), DistanceBase(k) + v + 1) << at << " extra " << v;
          }
          continue;
        }
        // The code after a literal, where it lies wholly in the primary index.
        const unsigned second = ref.symbol[rest];
        const bool pair = length + ref.length[rest] <= kLiteralEntryBits && second < kLiteralCount;
        ASSERT_EQ(EntryKind(e), pair ? kKindPair : kKindLiteral) << at;
        ASSERT_EQ((e >> 16) & 0xFF, symbol) << at;
        if (pair) {
          ASSERT_EQ(PairFirstLength(e), length) << at;
          ASSERT_EQ(e >> 24, second) << at;
          ASSERT_EQ(EntryLength(e), length + ref.length[rest]) << at;
        } else {
          ASSERT_EQ(EntryLength(e), length) << at;
        }
      }
    }
  }
}

TEST(DecodeEntries, EveryWindowOfADistanceCodeDecodesAsTheCodeSays) {
  const Case cases[] = {
      {"short", Complete(kDistanceClasses, {1, 2, 3})},
      {"every length", Complete(kDistanceClasses, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})},
      {"flat", Complete(kDistanceClasses, {}, 4, 12)},
  };
  std::vector<std::uint32_t> entries(kDistanceEntries);
  CanonicalOrder order;
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildDistanceEntries(c.len.data(), entries.data(), order)) << c.name;
    const Reference ref = Canonical(c.len);
    for (unsigned w = 0; w < (1u << 16); ++w) {
      std::uint32_t e = entries[w >> (16 - kDistanceEntryBits)];
      if (e & kDistanceSubFlag) e = entries[(e >> 16) + (w & ((1u << kDistanceSubBits) - 1))];
      ASSERT_EQ(e, DistanceEntry(ref.symbol[w], ref.length[w])) << c.name << " window " << w;
    }
  }
}

TEST(DecodeEntries, IncompleteOrOverFullCodesAreRefused) {
  std::vector<std::uint32_t> distance(kDistanceEntries);
  std::vector<std::uint8_t> short_by_one = Complete(kCodeSymbols, {}, 9, 508);
  short_by_one[0] = 0;
  std::vector<std::uint8_t> over = Complete(kCodeSymbols, {}, 9, 508);
  over[kCodeSymbols - 1] = 16;
  std::vector<std::uint8_t> too_long = Complete(kDistanceClasses, {1});
  too_long[13] = 17;
  CanonicalOrder order;
  EXPECT_FALSE(OrderCode(kCodeSymbols, short_by_one.data(), order));
  EXPECT_FALSE(OrderCode(kCodeSymbols, over.data(), order));
  EXPECT_FALSE(BuildDistanceEntries(too_long.data(), distance.data(), order));
}

}  // namespace
}  // namespace tolvex
