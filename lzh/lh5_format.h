// Constants of the -lh5- stream, shared by the encoder and the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::lh5 {

inline constexpr unsigned kWindowBits = 13;
inline constexpr unsigned kWindowSize = 1u << kWindowBits;  // 8192
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;

// Literal/length alphabet: bytes 0-255, then matches of length 3-256.
inline constexpr unsigned kLiteralCount = 256;
inline constexpr unsigned kLengthSymbolBias = kLiteralCount - kMinMatch;  // symbol = length + 253
inline constexpr unsigned kCodeSymbols = kLiteralCount + kMaxMatch - kMinMatch + 1;  // 510
inline constexpr unsigned kDistanceClasses = kWindowBits + 1;                        // 14
inline constexpr unsigned kLengthCodeSymbols = 16 + 3;                               // 19
inline constexpr unsigned kSmallSymbols = kLengthCodeSymbols;  // shared small-table size

inline constexpr unsigned kMaxCodeLength = 16;

// Widths of the count fields of a block header.
inline constexpr unsigned kBlockCountBits = 16;
inline constexpr unsigned kLengthCodeCountBits = 5;
inline constexpr unsigned kCodeCountBits = 9;
inline constexpr unsigned kDistanceCountBits = 4;
// The length-code lengths carry a 2-bit zero run after this many entries.
inline constexpr unsigned kLengthCodeSpecial = 3;

// Decoder lookup-table index widths.
inline constexpr unsigned kCodeTableBits = 12;
inline constexpr unsigned kSmallTableBits = 8;

// Nodes of a Huffman tree over the literal/length alphabet, and merged-node
// frequency slots: symbols plus at most symbols - 1 internal nodes.
inline constexpr unsigned kTreeNodes = 2 * kCodeSymbols - 1;  // 1019

// Distance class of a distance code: its bit length.
constexpr unsigned DistanceClass(unsigned distance) {
  unsigned k = 0;
  while (distance != 0) {
    distance >>= 1;
    ++k;
  }
  return k;
}

}  // namespace tolvex::lh5
