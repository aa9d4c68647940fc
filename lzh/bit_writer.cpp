#include "lzh/bit_writer.h"

namespace tolvex {

void FlushPackedBytes(CodecWork& work) {
  EncoderIo& io = work.io;
  if (io.packed_fill != 0 &&
      std::fwrite(io.packed.data(), 1, io.packed_fill, io.output) != io.packed_fill)
    FatalError("Unable to write");
  io.packed_fill = 0;
}

}  // namespace tolvex
