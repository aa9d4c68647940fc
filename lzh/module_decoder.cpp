#include "lzh/module_decoder.h"

#include <algorithm>

#include "lzh/crc16.h"

namespace tolvex {

bool KnownMethod(const ModuleHeader& header) {
  const auto& m = header.method;
  const bool lh_form = m[0] == '-' && m[1] == 'l' && m[2] == 'h' && m[4] == '-';
  return lh_form && (m[3] == '0' || m[3] == '4' || m[3] == '5');
}

DecodeStatus DecodeModuleData(CodecWork& work, std::span<const std::uint8_t> packed,
                              const ModuleHeader& header, ChunkWriter write, void* context) {
  if (!KnownMethod(header)) return DecodeStatus::kUnknownMethod;
  CodecCounters& c = work.counters;
  c.packed_count = header.packed_size;
  c.unpacked_count = header.unpacked_size;
  c.running_crc = 0;
  const bool stored = header.method[3] == '0';
  // Stored bytes never come from past the module's own data.
  if (stored && header.packed_size < header.unpacked_size) return DecodeStatus::kShortData;
  if (packed.size() > header.packed_size) packed = packed.first(header.packed_size);
  // -lh4- differs only in its smaller window, which an 8192-byte window holds.
  if (!stored) StartDecoder(work, packed);
  while (c.unpacked_count != 0) {
    const unsigned n = std::min<std::uint32_t>(c.unpacked_count, lh5::kWindowSize);
    const std::uint8_t* chunk = packed.data();
    if (stored) {
      if (packed.size() < n) return DecodeStatus::kShortData;
      packed = packed.subspan(n);
    } else {
      const DecodeStatus status = DecodeChunk(work, n);
      if (status != DecodeStatus::kOk) return status;
      chunk = DecodedChunk(work);
    }
    if (!write(context, chunk, n)) return DecodeStatus::kWriteFailed;
    c.running_crc = Crc16Update(c.running_crc, {chunk, n});
    c.unpacked_count -= n;
  }
  return DecodeStatus::kOk;
}

}  // namespace tolvex
