// Lookup tables for the decoder, built from code lengths.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/huffman_code.h"
#include "lzh/lh5_format.h"

namespace tolvex {

// Fills table (2^table_bits entries) so that the top table_bits bits of a
// code give its symbol, or for longer codes a node of tree (numbered from
// alphabet_size upward) to walk with the following bits. Gives false unless
// the lengths (0 for an absent symbol, at most 16) form a complete prefix code.
// table_len receives the code length of every entry that is a symbol.
bool BuildDecodeTable(unsigned alphabet_size, const std::uint8_t* len, unsigned table_bits,
                      std::uint16_t* table, std::uint8_t* table_len, HuffmanTree& tree);

}  // namespace tolvex

namespace tolvex {

// The codes of a prefix code in canonical order (by length, then symbol):
// symbols[first[l] .. first[l + 1]) have length l.
struct CanonicalOrder {
  std::array<std::uint16_t, lh5::kCodeSymbols> symbols{};
  std::array<std::uint16_t, lh5::kMaxCodeLength + 2> first{};
};

// Sorts the symbols of a code by their lengths (0: absent, at most 16);
// false unless the lengths form a complete prefix code.
bool OrderCode(unsigned alphabet_size, const std::uint8_t* len, CanonicalOrder& order);

// Fills the decoder's literal/length entries (lh5::kLiteralEntries) from the
// order of the 510 codes, once the distance code that follows them in the
// block header is known: two literals in one entry, or a match with its
// distance, where both codes fit the primary index.
bool BuildLiteralEntries(const CanonicalOrder& literals, const CanonicalOrder& distances,
                         std::uint32_t* entries);

// Every entry the one symbol of a code sent as a count of 0, decoded by
// look-up alone (no bits); the distance class's order is that of a code of
// one symbol of no bits.
void FillLiteralEntries(unsigned symbol, std::uint32_t* entries);
void FillDistanceEntries(unsigned distance_class, std::uint32_t* entries, CanonicalOrder& order);

// The distance entries (lh5::kDistanceEntries) from the 14 classes' code
// lengths, with their order; false unless they form a complete prefix code.
bool BuildDistanceEntries(const std::uint8_t* len, std::uint32_t* entries, CanonicalOrder& order);

}  // namespace tolvex
