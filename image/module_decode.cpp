/*
 * Decodes one module held in memory, from header to unpacked bytes. DecodeModuleBytes checks the
 * header fields before it uses them, runs the decoder over a stream of just the packed bytes, and
 * gathers the output through Collect. The outcome is a ModuleDecode whose error is empty on
 * success and whose data is empty on failure.
 */
#include "image/module_decode.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "lzh/codec_work.h"
#include "lzh/lh5_decoder.h"
#include "lzh/module_decoder.h"

namespace tolvex {
namespace {

constexpr std::uint16_t kFirstIsaId = 0x40A0;
constexpr std::uint16_t kLastIsaId = 0x40A7;

struct Collector {
  std::vector<std::uint8_t>* out = nullptr;
  std::size_t limit = 0;
};

// A piece that would pass the limit is refused whole, before anything is appended, so the output
// never grows beyond the unpacked size in the header.
bool Collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* collector = static_cast<Collector*>(context);
  if (collector->out->size() + count > collector->limit) return false;
  collector->out->insert(collector->out->end(), bytes, bytes + count);
  return true;
}

std::string MethodText(const ModuleHeader& header) {
  std::string text;
  for (const char c : header.method) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII become '?', so a damaged method field cannot put control
    // characters into the message.
    text += u < 0x20 || u >= 0x7F ? '?' : c;
  }
  return text;
}

const char* StatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kBadTable:
      return "Bad table";
    case DecodeStatus::kTruncated:
      return "the packed data ends before the module's unpacked size";
    case DecodeStatus::kShortData:
      return "the stored data is shorter than the module's unpacked size";
    case DecodeStatus::kWriteFailed:
      return "the data decodes to more than the module's unpacked size";
    case DecodeStatus::kUnknownMethod:
      return "unknown method";
    case DecodeStatus::kOk:
      break;
  }
  return "";
}

}  // namespace

bool HeaderSumHolds(std::span<const std::uint8_t> module) {
  if (module.size() < 2) return false;
  const std::size_t h = module[kHeaderSizeOffset];
  // The size byte leaves out the first two bytes, and the header must reach past the module ID,
  // which is read below.
  if (module.size() < h + 2 || h < kModuleIdOffset + 2) return false;
  const std::span<const std::uint8_t> summed = module.subspan(2, h);
  const std::uint8_t stored = module[kHeaderSumOffset];
  if (HeaderSum(summed) == stored) return true;
  const std::uint16_t id = LoadLe16(module, kModuleIdOffset);
  // IDs 40A0h to 40A7h have a second accepted form, where the stored sum leaves out the two
  // ID-offset bytes. If those are 34h and 12h and the full sum is 90h, a stored 4Ah holds as well.
  if (id < kFirstIsaId || id > kLastIsaId) return false;
  const std::uint8_t address_sum =
      static_cast<std::uint8_t>(module[kIdOffsetOffset] + module[kIdOffsetOffset + 1]);
  return static_cast<std::uint8_t>(HeaderSum(summed) - address_sum) == stored;
}

ModuleDecode DecodeModuleBytes(std::span<const std::uint8_t> module, CodecState& codec) {
  ModuleDecode result;
  result.header = DecodeModuleHeader(module);
  if (!result.header) {
    result.error = "the header does not decode";
    return result;
  }
  const ModuleHeader& header = *result.header;
  // Only reported: a wrong header sum does not stop the decoding.
  result.header_sum_ok = HeaderSumHolds(module);
  if (!KnownMethod(header)) {
    result.error = "unknown method " + MethodText(header);
    return result;
  }
  // Must come before the reserve below, which takes its size straight from the header.
  if (header.unpacked_size > kMaxDecodedSize) {
    result.error = "unpacked size " + std::to_string(header.unpacked_size) + " is not believable";
    return result;
  }
  const std::size_t data_start = std::size_t{header.header_size} + 2;
  // The first test keeps the subtraction in the second from wrapping when the module is shorter
  // than its header.
  if (module.size() < data_start ||
      module.size() - data_start < std::uint64_t{header.packed_size}) {
    result.error = "the data runs past the module";
    return result;
  }
  // The decoder reads a stream: give it the packed bytes and nothing after.
  std::vector<std::uint8_t> packed(module.begin() + static_cast<std::ptrdiff_t>(data_start),
                                   module.begin() + static_cast<std::ptrdiff_t>(data_start) +
                                       static_cast<std::ptrdiff_t>(header.packed_size));
  // fmemopen may refuse a size of zero, so an empty module gets an empty temporary file. The
  // stream reads from packed directly, which has to stay alive until fclose.
  std::FILE* stream =
      packed.empty() ? std::tmpfile() : fmemopen(packed.data(), packed.size(), "rb");
  if (stream == nullptr) {
    result.error = "out of memory";
    return result;
  }
  result.data.reserve(header.unpacked_size);
  Collector collector{&result.data, header.unpacked_size};
  CodecWork& work = AcquireWork(codec);
  const DecodeStatus status = DecodeModuleData(work, stream, header, Collect, &collector);
  std::fclose(stream);
  // The first failure names the error. The size test is still needed after the CRC, because
  // Collect stops only output that is too long, not too short.
  if (status != DecodeStatus::kOk) {
    result.error = StatusText(status);
  } else if (work.counters.running_crc != header.data_crc) {
    result.error = CrcErrorText(header.data_crc, work.counters.running_crc);
  } else if (result.data.size() != header.unpacked_size) {
    result.error = "decoded " + std::to_string(result.data.size()) + " bytes, not " +
                   std::to_string(header.unpacked_size);
  }
  // Partial output is dropped, so callers can use the data without looking at the error first.
  if (!result.error.empty()) result.data.clear();
  return result;
}

std::vector<std::uint8_t> ReadModuleBytes(ImageFile& image, std::uint32_t offset,
                                          std::uint32_t extent) {
  // The extent comes from the image and may be damaged, so the buffer is capped at the image size:
  // FFFFFFFFh in a 256 KB image asks for 40000h bytes.
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(extent, image.size));
  ReadAt(image, offset, bytes);
  return bytes;
}

}  // namespace tolvex
