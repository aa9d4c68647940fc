// The codec's state for the whole run. Its entry points take the files they
// work on as parameters: lzh/compress_driver.h and lzh/extract.h.
#pragma once

#include <memory>
#include <string>

namespace tolvex {

struct CodecWork;  // encoder and decoder memory, kept for the whole run

struct CodecState {
  std::string module_id_string = "7000:0";  // ID of the next compression, "xxxx:y"
  std::shared_ptr<CodecWork> work;          // owned by the codec; callers leave it alone
};

}  // namespace tolvex
