// Packed output: bits most significant first into bytes, each byte counted
// against the input read so far.
#pragma once

#include <cstdint>

#include "lzh/codec_work.h"

namespace tolvex {

// Sends the buffered packed bytes to the output stream ("Unable to write").
void FlushPackedBytes(CodecWork& work);

inline void PutPackedByte(CodecWork& work, std::uint8_t byte) {
  CodecCounters& c = work.counters;
  if (c.packed_count >= c.unpacked_count) {
    // The packed stream would be no smaller than the input: give up.
    c.incompressible = true;
    return;
  }
  ++c.packed_count;
  EncoderIo& io = work.io;
  io.packed[io.packed_fill++] = byte;
  if (io.packed_fill == io.packed.size()) FlushPackedBytes(work);
}

// Writes the low n bits of x (n from 0 to 16), most significant first.
inline void WriteBits(CodecWork& work, unsigned n, unsigned x) {
  BitWriter& w = work.bits;
  w.holder = (w.holder << n) | (x & ((1u << n) - 1));
  w.pending += n;
  while (w.pending >= 8) {
    w.pending -= 8;
    PutPackedByte(work, static_cast<std::uint8_t>(w.holder >> w.pending));
  }
  w.holder &= (1u << w.pending) - 1;
}

}  // namespace tolvex
