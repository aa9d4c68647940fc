// Encode, then decode: the decoded bytes must be the input, with the CRC the
// encoder computed, under the module ID and name given. All in memory.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/support/fatal.h"
#include "lzh/module_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One codec state serves both directions and outlives the call, so anything an earlier input
  // leaves in it can affect this one.
  static tolvex::CodecState codec;
  const std::span<const std::uint8_t> input(data, size);
  const tolvex::ModuleIdValue id{0x4012, 0};
  const std::vector<std::uint8_t> module = tolvex::EncodeModule(codec, input, id, "IN.BIN");
  const tolvex::DecodedModule decoded = tolvex::DecodeModule(codec, module);
  // The header is optional and is dereferenced just below, so its absence has to stop the run
  // here.
  if (!decoded.header || decoded.header_sum != tolvex::HeaderSumVerdict::kHolds)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  const tolvex::ModuleHeader& header = *decoded.header;
  if (header.unpacked_size != size) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  // header_size leaves out two bytes of the module: a header_size of 30 with 100 packed bytes
  // makes 132, with no end mark after them.
  if (module.size() != header.header_size + 2u + header.packed_size)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (header.module_id != id.module_id || header.name != "IN.BIN")
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (!decoded.CrcHolds()) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  // With both ends given, a difference in length also counts as unequal.
  if (!std::equal(decoded.data.begin(), decoded.data.end(), input.begin(), input.end()))
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  return 0;
}
