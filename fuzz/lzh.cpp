// Fuzz target of the decoder: the input is an archive. Every failure must be
// a status, never a crash, a sanitizer report or a read past the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/support/fatal.h"
#include "lzh/codec_work.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"

namespace {

// Keeps a bounded run from spending its time on huge valid outputs.
constexpr std::uint32_t kMaxOutput = 1u << 20;

bool Discard(void* context, const std::uint8_t*, std::size_t count) {
  *static_cast<std::size_t*>(context) += count;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tolvex::CodecState codec;
  tolvex::CodecWork& work = tolvex::AcquireWork(codec);
  // fmemopen needs a non-empty buffer; the extra byte is not part of the input.
  std::vector<std::uint8_t> copy(data, data + size);
  copy.push_back(0);
  std::FILE* stream = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
  if (stream == nullptr) return 0;
  tolvex::ModuleHeader header;
  if (size > 0 && tolvex::ReadHeaderBytes(stream, header) == tolvex::HeaderStatus::kModule &&
      header.unpacked_size <= kMaxOutput) {
    std::size_t written = 0;
    const tolvex::DecodeStatus status =
        tolvex::DecodeModuleData(work, stream, header, Discard, &written);
    if (status == tolvex::DecodeStatus::kOk && written != header.unpacked_size)
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  std::fclose(stream);
  return 0;
}
