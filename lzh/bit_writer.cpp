#include "lzh/bit_writer.h"

namespace tolvex {

void WritePackedBuffer(CodecWork& work) {
  EncoderIo& io = work.io;
  io.output->insert(io.output->end(), io.packed.begin(),
                    io.packed.begin() + static_cast<std::ptrdiff_t>(io.packed_fill));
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
