#include "lzh/block_encoder.h"

#include <new>

#include "base/fatal_error.h"
#include "lzh/bit_writer.h"

namespace tolvex {
namespace {

using namespace lh5;

// Blocks this size follow the data's changes closely enough that their
// code tables pay for themselves (measured on module and program corpora).
constexpr unsigned kBlockBufferSize = 14 * 1024;
constexpr unsigned kSmallestBlockBuffer = 4 * 1024;
// Room a full group needs: its flag byte and 8 matches of 3 bytes.
constexpr unsigned kGroupRoom = 3 * 8;

// Number of lengths left after dropping trailing zeros.
unsigned UsedLengths(const std::uint8_t* len, unsigned n) {
  while (n > 0 && len[n - 1] == 0) --n;
  return n;
}

// Frequencies of the length-code symbols that will send the code lengths.
void CountLengthCodeFrequencies(BlockEncoder& b) {
  // The run rules here must match WriteCodeLengths case by case, or a symbol could be sent that
  // was never counted and has no code.
  for (unsigned i = 0; i < kLengthCodeSymbols; ++i) b.length_code_freq[i] = 0;
  const unsigned n = UsedLengths(b.code_len.data(), kCodeSymbols);
  unsigned i = 0;
  while (i < n) {
    const unsigned k = b.code_len[i++];
    if (k != 0) {
      // Symbols 0 to 2 stand for runs of zeros, so a length k is sent as symbol k + 2.
      ++b.length_code_freq[k + 2];
      continue;
    }
    unsigned run = 1;
    while (i < n && b.code_len[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      b.length_code_freq[0] = static_cast<std::uint16_t>(b.length_code_freq[0] + run);
    } else if (run <= 18) {
      ++b.length_code_freq[1];
    } else if (run == 19) {
      ++b.length_code_freq[0];
      ++b.length_code_freq[1];
    } else {
      ++b.length_code_freq[2];
    }
  }
}

// Lengths of a small code: a count, then 3 bits per length up to 6 and a
// unary tail above; special gives the position of the 2-bit zero run.
void WriteSmallLengths(CodecWork& work, unsigned entries, unsigned count_bits, int special) {
  const std::uint8_t* len = work.block.small_len.data();
  const unsigned n = UsedLengths(len, entries);
  WriteBits(work, count_bits, n);
  unsigned i = 0;
  while (i < n) {
    const unsigned k = len[i++];
    if (k <= 6)
      WriteBits(work, 3, k);
    else
      WriteBits(work, k - 3, (1u << (k - 3)) - 2);
    // After the special position, zero lengths up to index 5 are skipped and their number sent:
    // stopping at i = 5 sends 2. With special at -1 this never applies.
    if (static_cast<int>(i) == special) {
      while (i < 6 && len[i] == 0) ++i;
      WriteBits(work, 2, (i - 3) & 3);
    }
  }
}

void WriteLengthCode(CodecWork& work, unsigned symbol) {
  WriteBits(work, work.block.small_len[symbol], work.block.small_bits[symbol]);
}

void WriteCodeLengths(CodecWork& work) {
  const BlockEncoder& b = work.block;
  const unsigned n = UsedLengths(b.code_len.data(), kCodeSymbols);
  WriteBits(work, kCodeCountBits, n);
  unsigned i = 0;
  while (i < n) {
    const unsigned k = b.code_len[i++];
    if (k != 0) {
      WriteLengthCode(work, k + 2);
      continue;
    }
    unsigned run = 1;
    while (i < n && b.code_len[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (unsigned z = 0; z < run; ++z) WriteLengthCode(work, 0);
    } else if (run <= 18) {
      WriteLengthCode(work, 1);
      WriteBits(work, 4, run - 3);
    } else if (run == 19) {
      WriteLengthCode(work, 0);
      WriteLengthCode(work, 1);
      WriteBits(work, 4, 15);
    } else {
      WriteLengthCode(work, 2);
      WriteBits(work, kCodeCountBits, run - 20);
    }
  }
}

// A code of one symbol is sent as a one-bit code beside an unused partner:
// some readers refuse the zero-bit form of a lone symbol.
void PairLoneSymbol(std::uint8_t* len, std::uint16_t* bits, unsigned n, unsigned symbol,
                    unsigned partner) {
  for (unsigned i = 0; i < n; ++i) len[i] = 0;
  len[symbol] = 1;
  len[partner] = 1;
  // Of two codes of equal length, the lower symbol takes 0, as in a canonical code.
  bits[symbol] = symbol < partner ? 0 : 1;
  bits[partner] = symbol < partner ? 1 : 0;
}

// The partner of a lone literal/length symbol leaves a zero length between
// the two or before them, so that their lengths need two length-code symbols.
unsigned CodePartner(unsigned symbol) { return symbol <= 1 ? symbol + 2 : symbol - 1; }

void WriteDistance(CodecWork& work, unsigned distance) {
  const unsigned k = DistanceClass(distance);
  WriteBits(work, work.block.small_len[k], work.block.small_bits[k]);
  // The class implies the top bit, so only the k - 1 bits below it follow: k = 5 gives the mask
  // 0xFFFF >> 12 = 0x0F and 4 bits.
  if (k > 1) WriteBits(work, k - 1, distance & (0xFFFFu >> (17 - k)));
}

}  // namespace

void PrepareBlockBuffer(BlockEncoder& b) {
  if (b.buffer) return;
  unsigned size = kBlockBufferSize;
  for (;;) {
    b.buffer.reset(new (std::nothrow) std::uint8_t[size]());
    if (b.buffer) break;
    // Each retry asks for about a tenth less: 16384 becomes 1638 * 9 = 14742.
    size = (size / 10) * 9;
    if (size < kSmallestBlockBuffer) FatalError("Out of memory.");
  }
  b.buffer_size = size;
}

// Needs the buffer to exist already. The zero group_mask makes the next EmitCode open a group at
// byte 0.
void ResetBlock(BlockEncoder& b) {
  b.buffer[0] = 0;
  for (unsigned i = 0; i < kCodeSymbols; ++i) b.code_freq[i] = 0;
  for (unsigned i = 0; i < kDistanceClasses; ++i) b.distance_freq[i] = 0;
  b.fill = 0;
  b.group_mask = 0;
  b.group_flag = 0;
}

void EmitCode(CodecWork& work, unsigned symbol, unsigned distance) {
  BlockEncoder& b = work.block;
  // The mask runs from 0x80 down to 1; shifting it out after eight codes, or starting from 0,
  // opens a new group.
  if ((b.group_mask >>= 1) == 0) {
    b.group_mask = 0x80;
    // Passing this test leaves at least 25 bytes, enough for the flag byte and eight matches.
    // Checking only between groups keeps each group whole within its block.
    if (b.fill >= b.buffer_size - kGroupRoom) {
      EmitBlock(work);
      b.fill = 0;
    }
    b.group_flag = b.fill++;
    b.buffer[b.group_flag] = 0;
  }
  // Only the low byte is kept: match symbol 258 is stored as 2, and the flag bit tells EmitBlock
  // to add 256 again.
  b.buffer[b.fill++] = static_cast<std::uint8_t>(symbol);
  ++b.code_freq[symbol];
  if (symbol >= kLiteralCount) {
    b.buffer[b.group_flag] = static_cast<std::uint8_t>(b.buffer[b.group_flag] | b.group_mask);
    b.buffer[b.fill++] = static_cast<std::uint8_t>(distance >> 8);
    b.buffer[b.fill++] = static_cast<std::uint8_t>(distance);
    ++b.distance_freq[DistanceClass(distance)];
  }
}

void EmitBlock(CodecWork& work) {
  BlockEncoder& b = work.block;
  unsigned root =
      BuildCode(kCodeSymbols, b.code_freq.data(), b.code_len.data(), b.code_bits.data(), b.tree);
  // The root's frequency is the sum over all symbols, hence the number of codes in the block.
  const unsigned codes = b.code_freq[root];
  WriteBits(work, kBlockCountBits, codes);
  if (root < kCodeSymbols)
    PairLoneSymbol(b.code_len.data(), b.code_bits.data(), kCodeSymbols, root, CodePartner(root));
  CountLengthCodeFrequencies(b);
  root = BuildCode(kLengthCodeSymbols, b.length_code_freq.data(), b.small_len.data(),
                   b.small_bits.data(), b.tree);
  if (root < kLengthCodeSymbols)
    PairLoneSymbol(b.small_len.data(), b.small_bits.data(), kLengthCodeSymbols, root,
                   root == 0 ? 1 : root - 1);
  WriteSmallLengths(work, kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeSpecial);
  WriteCodeLengths(work);
  // Overwrites small_len and small_bits, so the code lengths above must already be written with
  // the length code.
  root = BuildCode(kDistanceClasses, b.distance_freq.data(), b.small_len.data(),
                   b.small_bits.data(), b.tree);
  if (root >= kDistanceClasses) {
    WriteSmallLengths(work, kDistanceClasses, kDistanceCountBits, -1);
  } else {
    // A count of 0 followed by the class itself announces a single distance class, without a table
    // of lengths.
    WriteBits(work, kDistanceCountBits, 0);
    WriteBits(work, kDistanceCountBits, root);
  }

  unsigned at = 0;
  unsigned flags = 0;
  for (unsigned i = 0; i < codes; ++i) {
    if (i % 8 == 0)
      flags = b.buffer[at++];
    else
      flags <<= 1;
    if (flags & 0x80) {
      const unsigned symbol = b.buffer[at++] + kLiteralCount;
      WriteBits(work, b.code_len[symbol], b.code_bits[symbol]);
      unsigned distance = static_cast<unsigned>(b.buffer[at++]) << 8;
      distance += b.buffer[at++];
      WriteDistance(work, distance);
    } else {
      const unsigned symbol = b.buffer[at++];
      WriteBits(work, b.code_len[symbol], b.code_bits[symbol]);
    }
  }
  DrainBits(work);  // whole bytes of the block leave with it
  // EmitCode only adds to these counts, so the next block must find them at 0. The fill is left
  // for the caller to reset.
  for (unsigned i = 0; i < kCodeSymbols; ++i) b.code_freq[i] = 0;
  for (unsigned i = 0; i < kDistanceClasses; ++i) b.distance_freq[i] = 0;
}

}  // namespace tolvex
