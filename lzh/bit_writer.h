// Packed output: bits most significant first into bytes.
#pragma once

#include <cstdint>

#include "lzh/codec_work.h"

namespace tolvex {

// Appends the buffered packed bytes to the output.
void WritePackedBuffer(CodecWork& work);

// Moves the whole bytes still held in the bit writer to the packed buffer
// (at most 7 bits stay behind).
void DrainBits(CodecWork& work);

// Drains the bit writer, then sends the packed buffer.
void FlushPackedBytes(CodecWork& work);

// Data that does not compress still gets its packed stream, a little longer
// than the data: some boards cannot boot a stored module.
inline void PutPackedByte(CodecWork& work, std::uint8_t byte) {
  CodecCounters& c = work.counters;
  ++c.packed_count;
  EncoderIo& io = work.io;
  io.packed[io.packed_fill++] = byte;
  if (io.packed_fill == io.packed.size()) WritePackedBuffer(work);
}

// Four bytes, most significant first: stored in one go when the buffer
// leaves room, else byte by byte.
inline void PutPackedWord(CodecWork& work, std::uint32_t word) {
  CodecCounters& c = work.counters;
  EncoderIo& io = work.io;
  if (io.packed_fill + 4 < io.packed.size()) {
    std::uint8_t* out = &io.packed[io.packed_fill];
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
    io.packed_fill += 4;
    c.packed_count += 4;
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    PutPackedByte(work, static_cast<std::uint8_t>(word >> shift));
}

// Writes the low n bits of x (n from 0 to 16), most significant first.
// Bytes leave in groups of four; DrainBits sends the rest.
inline void WriteBits(CodecWork& work, unsigned n, unsigned x) {
  BitWriter& w = work.bits;
  w.holder = (w.holder << n) | (x & ((1u << n) - 1));
  w.pending += n;
  if (w.pending >= 32) {
    w.pending -= 32;
    PutPackedWord(work, static_cast<std::uint32_t>(w.holder >> w.pending));
  }
}

}  // namespace tolvex
