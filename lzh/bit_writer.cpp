/*
 * Carries finished bits from the bit writer through the packed buffer to the output stream.
 */
#include "lzh/bit_writer.h"

#include "base/checked_io.h"
#include "base/fatal_error.h"

namespace tolvex {

void WritePackedBuffer(CodecWork& work) {
  EncoderIo& io = work.io;
  WriteOrStop(io.packed.data(), io.packed_fill, io.output);
  io.packed_fill = 0;
}

void DrainBits(CodecWork& work) {
  BitWriter& w = work.bits;
  while (w.pending >= 8) {
    // Lowered before the shift, so the oldest byte leaves first: 13 pending bits shift by 5.
    w.pending -= 8;
    PutPackedByte(work, static_cast<std::uint8_t>(w.holder >> w.pending));
  }
}

void FlushPackedBytes(CodecWork& work) {
  DrainBits(work);
  WritePackedBuffer(work);
}

}  // namespace tolvex
