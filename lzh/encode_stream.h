// The -lh5- compressor: takes work.io.input to its end and appends the packed
// stream to work.io.output.
#pragma once

#include "lzh/codec_work.h"

namespace tolvex {

// Before the call the counters are 0. On return the packed stream is
// complete, whatever its length against the input's.
void EncodeStream(CodecWork& work);

}  // namespace tolvex
