// Entries of the decoder's symbol tables: one 32-bit load tells how many
// bits a step takes and what it does, so that the common step needs no
// second look-up.
#pragma once

#include <cstdint>

#include "lzh/lh5_format.h"

namespace tolvex::lh5 {

// Literal/length entries:
//   bits 0-5   bits the entry takes (for a pair, both codes; bit 5 stays 0,
//              so the field is a shift count as it stands)
//   bits 6-7   kind
//   bits 8-12  a pair's first code length
//   bits 16-31 literal byte (a pair: the first in 16-23, the second in
//              24-31), match length (3-256), or a sub-table's first entry
inline constexpr unsigned kLiteralEntryBits = 12;  // primary index width
inline constexpr unsigned kLiteralSubBits = kMaxCodeLength - kLiteralEntryBits;
// Primary entries, then at most one sub-table per pair of codes longer than
// the primary index (a complete code puts two or more below each prefix).
inline constexpr unsigned kLiteralEntries =
    (1u << kLiteralEntryBits) + (kCodeSymbols / 2) * (1u << kLiteralSubBits);

inline constexpr std::uint32_t kEntryLengthMask = 63;
// Bit 14 of every entry: set unless the step is a literal, a pair or a
// joined match of at most kPlainMatch bytes from kPlainDistance back or more,
// taking bits: the one kind of step the decoder's plain step takes without
// a branch on what it is.
inline constexpr std::uint32_t kCarefulStep = 1u << 14;
inline constexpr unsigned kPlainMatch = 16;
inline constexpr unsigned kPlainClass = 5;  // distances of 16 and more
inline constexpr unsigned kPlainDistance = 1u << (kPlainClass - 1);
inline constexpr unsigned kKindShift = 6;
inline constexpr std::uint32_t kKindLiteral = 0;
inline constexpr std::uint32_t kKindPair = 1;
inline constexpr std::uint32_t kKindMatch = 2;
inline constexpr std::uint32_t kKindSub = 3;

constexpr std::uint32_t EntryKind(std::uint32_t e) { return (e >> kKindShift) & 3; }
constexpr unsigned EntryLength(std::uint32_t e) { return e & kEntryLengthMask; }
constexpr unsigned PairFirstLength(std::uint32_t e) { return (e >> 8) & 31; }

constexpr std::uint32_t LiteralEntry(unsigned symbol, unsigned length) {
  if (symbol < kLiteralCount)
    return (symbol << 16) | (kKindLiteral << kKindShift) | (length == 0 ? kCarefulStep : 0) |
           length;
  return ((symbol - kLengthSymbolBias) << 16) | (kKindMatch << kKindShift) | kCarefulStep | length;
}

constexpr std::uint32_t PairEntry(unsigned first, unsigned second, unsigned first_length,
                                  unsigned length) {
  return (second << 24) | (first << 16) | (kKindPair << kKindShift) | (first_length << 8) |
         (length == 0 ? kCarefulStep : 0) | length;
}

// A match's length (3-256).
constexpr unsigned MatchLength(std::uint32_t e) { return (e >> 16) & 0x1FF; }

// A match entry may carry the distance code that follows, where both codes
// fit the primary index: its next step then waits on no second look-up.
//   bits 0-5   both codes and the distance's extra bits
//   bits 8-11  the extra bits' count
//   bit 12     kJoinedDistance
//   bit 13     distance 0 (class 0)
//   bits 16-24 match length
//   bits 25-29 the match code's own length
inline constexpr std::uint32_t kJoinedDistance = 1u << 12;

constexpr unsigned JoinedCodeLength(std::uint32_t e) { return (e >> 25) & 31; }

constexpr std::uint32_t JoinedEntry(unsigned match_length, unsigned code_length,
                                    unsigned distance_class, unsigned distance_length) {
  const unsigned extra = distance_class > 1 ? distance_class - 1 : 0;
  const bool plain = match_length <= kPlainMatch && distance_class >= kPlainClass;
  return (code_length << 25) | (match_length << 16) | (distance_class == 0 ? 1u << 13 : 0) |
         kJoinedDistance | (plain ? 0 : kCarefulStep) | (extra << 8) | (kKindMatch << kKindShift) |
         (code_length + distance_length + extra);
}

// How far behind the output a joined entry's match reads (its distance + 1),
// from the bit window as it was before the entry's bits were taken: class k
// from 1 on is 2^(k-1) plus k - 1 bits, a leading 1 over the extra bits.
constexpr unsigned JoinedOffset(std::uint32_t e, std::uint64_t before) {
  const unsigned extra = (e >> 8) & 15;
  const auto low = static_cast<unsigned>(before >> (64 - EntryLength(e)));
  return ((1u << extra) | (low & ((1u << extra) - 1))) + 1 - ((e >> 13) & 1);
}

constexpr std::uint32_t SubTableEntry(unsigned first) {
  return (first << 16) | (kKindSub << kKindShift) | kCarefulStep;
}

// Distance entries:
//   bits 0-5   code length (bit 5 stays 0)
//   bits 6-9   extra bits after the code
//   bit 10     a sub-table's pointer
//   bits 16-31 distance before the extra bits, or the sub-table's first entry
inline constexpr unsigned kDistanceEntryBits = 10;
inline constexpr unsigned kDistanceSubBits = kMaxCodeLength - kDistanceEntryBits;
inline constexpr unsigned kDistanceEntries =
    (1u << kDistanceEntryBits) + (kDistanceClasses / 2) * (1u << kDistanceSubBits);
inline constexpr std::uint32_t kDistanceSubFlag = 1u << 10;

constexpr unsigned DistanceExtraBits(std::uint32_t e) { return (e >> 6) & 15; }

// Class k: 0 and 1 are distances themselves, k from 2 on is 2^(k-1) plus
// k - 1 bits.
constexpr std::uint32_t DistanceEntry(unsigned k, unsigned length) {
  const unsigned extra = k > 1 ? k - 1 : 0;
  const unsigned base = k > 1 ? 1u << (k - 1) : k;
  return (base << 16) | (extra << 6) | length;
}

constexpr std::uint32_t DistanceSubEntry(unsigned first) {
  return (first << 16) | kDistanceSubFlag;
}

}  // namespace tolvex::lh5
