// Collecting literals and matches into blocks and writing each block with
// its own Huffman codes.
#pragma once

#include "lzh/codec_work.h"

namespace tolvex {

// Makes the block buffer on first use: 14336 bytes, or less when that much
// cannot be had ("Out of memory." below 4096).
void PrepareBlockBuffer(BlockEncoder& block);

// Empties the block and its frequencies.
void ResetBlock(BlockEncoder& block);

// Adds a literal (symbol below 256, distance ignored) or a match (symbol
// length + 253 with its distance code) to the block, writing the block out
// first when it is full.
void EmitCode(CodecWork& work, unsigned symbol, unsigned distance);

// Writes the collected block: its code tables, then its codes.
void EmitBlock(CodecWork& work);

}  // namespace tolvex
