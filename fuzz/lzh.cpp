// Fuzz target of the decoder: the input is a module's bytes. Every failure
// must be a verdict, never a crash, a sanitizer report or a read past the
// input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/support/fatal.h"
#include "lzh/module_codec.h"

namespace {

// Keeps a bounded run from spending its time on huge valid outputs.
constexpr std::uint32_t kMaxOutput = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tolvex::CodecState codec;
  const std::span<const std::uint8_t> module(data, size);
  tolvex::ModuleHeader header;
  if (tolvex::ReadHeaderBytes(module, header) != tolvex::HeaderStatus::kModule ||
      header.unpacked_size > kMaxOutput)
    return 0;
  const tolvex::DecodedModule decoded = tolvex::DecodeModule(codec, module);
  if (!decoded.header) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (decoded.Decoded() && decoded.data.size() != header.unpacked_size)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  return 0;
}
