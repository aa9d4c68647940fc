#include "lzh/codec_work.h"

#include <new>

#include "base/fatal_error.h"

namespace tolvex {

CodecWork& AcquireWork(CodecState& codec) {
  if (!codec.work) {
    // Value-initialised: zero-filled, so that no output depends on what the
    // memory held before.
    CodecWork* work = new (std::nothrow) CodecWork();
    if (work == nullptr) FatalError("Out of memory.");
    codec.work.reset(work);
  }
  return *codec.work;
}

}  // namespace tolvex
