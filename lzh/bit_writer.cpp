#include "lzh/bit_writer.h"

#include "lzh/fatal_error.h"

namespace tolvex {

void WritePackedBuffer(CodecWork& work) {
  EncoderIo& io = work.io;
  if (io.packed_fill != 0 &&
      std::fwrite(io.packed.data(), 1, io.packed_fill, io.output) != io.packed_fill)
    FatalError("Unable to write");
  io.packed_fill = 0;
}

void DrainBits(CodecWork& work) {
  BitWriter& w = work.bits;
  while (w.pending >= 8) {
    w.pending -= 8;
    PutPackedByte(work, static_cast<std::uint8_t>(w.holder >> w.pending));
  }
}

void FlushPackedBytes(CodecWork& work) {
  DrainBits(work);
  WritePackedBuffer(work);
}

}  // namespace tolvex
