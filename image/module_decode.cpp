#include "image/module_decode.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "base/slot_kinds.h"
#include "lzh/module_codec.h"
#include "lzh/module_decoder.h"

namespace tolvex {
namespace {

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
  if (module.size() < h + 2 || h < kModuleIdOffset + 2) return false;
  const HeaderSumVerdict sum = HeaderSumOf(module);
  if (sum == HeaderSumVerdict::kHolds) return true;
  return sum == HeaderSumVerdict::kHoldsWithoutIdOffset &&
         InRange(kIsaSlots, LoadLe16(module, kModuleIdOffset));
}

ModuleVerdict DecodeToVerdict(std::span<const std::uint8_t> module, CodecState& codec) {
  ModuleVerdict result;
  DecodedModule decoded = DecodeModule(codec, module);
  if (!decoded.header) {
    result.error = "the header does not decode";
    return result;
  }
  result.header = decoded.header;
  const ModuleHeader& header = *decoded.header;
  result.header_sum_ok = HeaderSumHolds(module);
  if (!KnownMethod(header)) {
    result.error = "unknown method " + MethodText(header);
  } else if (decoded.too_large) {
    result.error = "unpacked size " + std::to_string(header.unpacked_size) + " is not believable";
  } else if (decoded.packed_past_end) {
    result.error = "the data runs past the module";
  } else if (decoded.data_status != DecodeStatus::kOk) {
    result.error = StatusText(decoded.data_status);
  } else if (!decoded.CrcHolds()) {
    result.error = CrcErrorText(header.data_crc, decoded.data_crc);
  } else if (decoded.data.size() != header.unpacked_size) {
    result.error = "decoded " + std::to_string(decoded.data.size()) + " bytes, not " +
                   std::to_string(header.unpacked_size);
  } else {
    result.data = std::move(decoded.data);
  }
  return result;
}

std::span<const std::uint8_t> PackedBytes(std::span<const std::uint8_t> module) {
  if (module.size() <= kPackedSizeOffset + 4) return {};
  const std::size_t start = std::size_t{module[kHeaderSizeOffset]} + 2;
  if (start >= module.size()) return {};
  const std::uint64_t packed = LoadLe32(module, kPackedSizeOffset);
  return module.subspan(start, std::min<std::uint64_t>(packed, module.size() - start));
}

std::vector<std::uint8_t> ReadModuleBytes(ImageBytes& image, std::uint32_t offset,
                                          std::uint32_t extent) {
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(extent, image.size));
  ReadAt(image, offset, bytes);
  return bytes;
}

}  // namespace tolvex
