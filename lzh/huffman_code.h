// Huffman code building for the encoder: lengths limited to 16 bits, codes
// canonical with the most significant bit first.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/lh5_format.h"

namespace tolvex {

// The 0- and 1-branches of merged nodes; node k of an alphabet of size a is
// numbered from a upward.
struct HuffmanTree {
  std::array<std::uint16_t, lh5::kTreeNodes> zero{};
  std::array<std::uint16_t, lh5::kTreeNodes> one{};
};

// Gives each of the alphabet_size symbols a length and a code from freq
// (which must hold 2 * alphabet_size - 1 entries: merged-node counts go above
// the symbols) and returns the root. With fewer than two symbols present the
// root is the one present symbol (0 when none), all lengths 0 and its code 0.
// A tree deeper than 16 levels is reshaped, writing "17" to standard error
// once per step.
unsigned BuildCode(unsigned alphabet_size, std::uint16_t* freq, std::uint8_t* len,
                   std::uint16_t* code, HuffmanTree& tree);

}  // namespace tolvex
