// Lookup tables for the decoder, built from code lengths.
#pragma once

#include <cstdint>

#include "lzh/huffman_code.h"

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

// Fill the decoder's literal/length entries (lh5::kLiteralEntries) from 510
// code lengths, with two literals in one entry where both codes fit the
// primary index; false unless the lengths form a complete prefix code.
bool BuildLiteralEntries(const std::uint8_t* len, std::uint32_t* entries);

// Every entry the one symbol of a code sent as a count of 0, decoded by
// look-up alone (no bits).
void FillLiteralEntries(unsigned symbol, std::uint32_t* entries);
void FillDistanceEntries(unsigned distance_class, std::uint32_t* entries);

// The same for the 14 distance classes (lh5::kDistanceEntries).
bool BuildDistanceEntries(const std::uint8_t* len, std::uint32_t* entries);

}  // namespace tolvex
