// The codec's state for the whole run. Its entry points take and give a
// module's bytes: lzh/module_codec.h.
#pragma once

#include <memory>

namespace tolvex {

struct CodecWork;  // encoder and decoder memory, kept for the whole run

struct CodecState {
  std::shared_ptr<CodecWork> work;  // owned by the codec; callers leave it alone
};

}  // namespace tolvex
