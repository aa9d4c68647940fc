// The head of an -lh5- block: its symbol count and the three codes (the
// code-length code, the literal/length code, the distance-class code),
// read into the decoder's tables.
#pragma once

#include "lzh/codec_work.h"

namespace tolvex {

// False when the lengths read do not form usable codes.
bool ReadBlockHeader(DecoderState& d);

}  // namespace tolvex
