// Encode, then decode: the decoded bytes must be the input, with the CRC the
// encoder computed. All in memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fatal.h"
#include "lzh/codec_work.h"
#include "lzh/encode_stream.h"
#include "lzh/module_decoder.h"

namespace {

struct Output {
  std::vector<std::uint8_t> bytes;
};

// The decoder's sink: context is the Output passed beside it, and chunks are appended, so output
// delivered in pieces ends up as one run of bytes.
bool Keep(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto& out = static_cast<Output*>(context)->bytes;
  out.insert(out.end(), bytes, bytes + count);
  return true;
}

// Closes its file on every return path; a null file is skipped, so code that closes early must
// null the pointer.
struct Stream {
  std::FILE* file = nullptr;
  ~Stream() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tolvex::CodecState codec;
  tolvex::CodecWork& work = tolvex::AcquireWork(codec);
  std::vector<std::uint8_t> input(data, data + size);
  input.push_back(0);  // fmemopen wants a non-empty buffer; not part of the input
  Stream in{fmemopen(input.data(), size == 0 ? 1 : size, "rb")};
  if (in.file == nullptr) return 0;
  // For size 0 the stream still covers the one padding byte; reading it here leaves nothing for
  // the encoder.
  if (size == 0) std::fgetc(in.file);  // at its end: the empty input
  char* packed = nullptr;
  std::size_t packed_size = 0;
  Stream out{open_memstream(&packed, &packed_size)};
  if (out.file == nullptr) return 0;

  tolvex::CodecCounters& c = work.counters;
  // The codec is static, so counts from the previous input would otherwise carry over.
  c = tolvex::CodecCounters{};
  work.io.input = in.file;
  work.io.output = out.file;
  work.io.progress = false;
  tolvex::EncodeStream(work);
  // The codec outlives this call, while both streams close with it.
  work.io = {};
  // open_memstream brings packed and packed_size up to date only on a flush or close.
  std::fflush(out.file);
  tolvex::ModuleHeader header;
  header.method = {'-', 'l', 'h', '5', '-'};
  header.packed_size = c.packed_count;
  header.unpacked_size = c.unpacked_count;
  // Saved here because the decode below runs on the same work and its counters.
  header.data_crc = c.running_crc;
  if (header.unpacked_size != size) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (header.packed_size != packed_size) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  std::vector<std::uint8_t> stream(packed, packed + packed_size);
  std::fclose(out.file);
  // Keeps the destructor from closing the stream a second time.
  out.file = nullptr;
  std::free(packed);

  stream.push_back(0);
  Stream archive{fmemopen(stream.data(), stream.size(), "rb")};
  if (archive.file == nullptr) return 0;
  Output decoded;
  const tolvex::DecodeStatus status =
      tolvex::DecodeModuleData(work, archive.file, header, Keep, &decoded);
  if (status != tolvex::DecodeStatus::kOk)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  // Must precede the comparison below, which reads as many bytes of data as were decoded.
  if (decoded.bytes.size() != size) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (work.counters.running_crc != header.data_crc)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (size != 0 && !std::equal(decoded.bytes.begin(), decoded.bytes.end(), data))
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  return 0;
}
