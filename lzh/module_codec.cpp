#include "lzh/module_codec.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "lzh/codec_work.h"
#include "lzh/crc16.h"
#include "lzh/encode_stream.h"
#include "lzh/module_decoder.h"

namespace tolvex {
namespace {}  // namespace

HeaderSumVerdict HeaderSumOf(std::span<const std::uint8_t> module) {
  if (module.size() < 2) return HeaderSumVerdict::kFails;
  const std::size_t h = module[kHeaderSizeOffset];
  if (module.size() < h + 2) return HeaderSumVerdict::kFails;
  const std::span<const std::uint8_t> summed = module.subspan(2, h);
  const std::uint8_t stored = module[kHeaderSumOffset];
  const std::uint8_t sum = HeaderSum(summed);
  if (sum == stored) return HeaderSumVerdict::kHolds;
  if (h + 2 < kIdOffsetOffset + 2) return HeaderSumVerdict::kFails;
  const std::uint8_t address_sum =
      static_cast<std::uint8_t>(module[kIdOffsetOffset] + module[kIdOffsetOffset + 1]);
  return static_cast<std::uint8_t>(sum - address_sum) == stored
             ? HeaderSumVerdict::kHoldsWithoutIdOffset
             : HeaderSumVerdict::kFails;
}

namespace {

struct Collector {
  std::vector<std::uint8_t>* out = nullptr;
  std::size_t limit = 0;
};

bool Collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* collector = static_cast<Collector*>(context);
  if (collector->out->size() + count > collector->limit) return false;
  collector->out->insert(collector->out->end(), bytes, bytes + count);
  return true;
}

}  // namespace

DecodedModule DecodeModule(CodecState& codec, std::span<const std::uint8_t> module) {
  DecodedModule result;
  ModuleHeader read;
  result.header_status = ReadHeaderBytes(module, read);
  const bool fields = result.header_status == HeaderStatus::kModule ||
                      (result.header_status == HeaderStatus::kSumError && read.header_size != 0);
  if (!fields) return result;
  result.header = std::move(read);
  result.header_sum = HeaderSumOf(module);
  const ModuleHeader& header = *result.header;
  if (header.unpacked_size > kMaxDecodedSize) {
    result.too_large = true;
    return result;
  }
  const std::size_t data_start = std::size_t{header.header_size} + 2;
  const std::span<const std::uint8_t> packed = module.subspan(data_start);
  result.packed_past_end = packed.size() < header.packed_size;
  result.data.reserve(header.unpacked_size);
  Collector collector{&result.data, header.unpacked_size};
  CodecWork& work = AcquireWork(codec);
  result.data_status = DecodeModuleData(work, packed, header, Collect, &collector);
  result.data_crc = work.counters.running_crc;
  return result;
}

Status RequireDecoded(const DecodedModule& decoded, std::string_view source) {
  const std::string name(source);
  if (decoded.header_status == HeaderStatus::kEnd) {
    ConsolePrintf(ConsoleStream::kErr, "No module in %s\n", name.c_str());
    return Failure("No module in " + name);
  }
  if (!decoded.header) FatalError(HeaderStatusMessage(decoded.header_status));
  // An ISA ROM's address is no part of its sum.
  if (decoded.header_sum == HeaderSumVerdict::kFails)
    FatalError(HeaderStatusMessage(HeaderStatus::kSumError));
  if (decoded.data_status == DecodeStatus::kUnknownMethod) {
    const unsigned method = static_cast<unsigned char>(decoded.header->method[3]);
    ConsolePrintf(ConsoleStream::kErr, "Unknown method: %u\n", method);
    return Failure("Unknown method: " + std::to_string(method));
  }
  if (decoded.too_large)
    FatalError("the module's unpacked size " + std::to_string(decoded.header->unpacked_size) +
               " is not believable");
  if (decoded.data_status != DecodeStatus::kOk)
    FatalError(DecodeStatusMessage(decoded.data_status));
  return Ok();
}

Status RequireDecodedData(const DecodedModule& decoded, std::string_view source) {
  Status taken = RequireDecoded(decoded, source);
  if (taken && !decoded.CrcHolds())
    ConsolePrintf(ConsoleStream::kErr, "CRC error in %.*s: the extracted data is damaged\n",
                  static_cast<int>(source.size()), source.data());
  return taken;
}

std::string CrcErrorText(std::uint16_t header_crc, std::uint16_t data_crc) {
  char text[64];
  std::snprintf(text, sizeof text, "CRC error: the header says %04X, the data gives %04X",
                header_crc, data_crc);
  return text;
}

std::vector<std::uint8_t> EncodeModule(CodecState& codec, std::span<const std::uint8_t> data,
                                       ModuleIdValue id, std::string_view stored_name,
                                       EncodeOptions options) {
  ModuleHeader header;  // fresh each call: nothing of an earlier one survives
  header.name = std::string(stored_name.substr(0, kMaxStoredName));
  header.name_length = static_cast<std::uint8_t>(header.name.size());
  header.header_size = static_cast<std::uint8_t>(kHeaderFixedSize + header.name.size());
  header.method = {'-', 'l', 'h', options.stored ? '0' : '5', '-'};
  header.id_offset = id.id_offset;
  header.module_id = id.module_id;
  if (options.progress) {
    ConsolePrintf("Adding %s ", header.name.c_str());
    ConsoleFlush();  // before the progress dots on standard error
  }

  const std::size_t header_bytes = std::size_t{header.header_size} + 2;
  std::vector<std::uint8_t> module(header_bytes, 0);  // the header goes in last
  CodecWork& work = AcquireWork(codec);
  CodecCounters& c = work.counters;
  c.packed_count = 0;
  c.unpacked_count = 0;
  c.running_crc = 0;
  if (options.stored) {
    module.insert(module.end(), data.begin(), data.end());
    c.unpacked_count = static_cast<std::uint32_t>(data.size());
    c.running_crc = Crc16Update(0, data);
  } else {
    // Always -lh5-, even when the stream is longer than the data.
    work.io.input = data;
    work.io.output = &module;
    work.io.progress = options.progress;
    const int dots_from = ConsoleColumn(ConsoleStream::kErr);
    EncodeStream(work);
    // The dots' row, where the messages do not go on with it.
    if (ConsoleColumn(ConsoleStream::kErr) != dots_from && !ConsoleStreamsMeet())
      ConsoleEndLine(ConsoleStream::kErr);
    work.io.input = {};
    work.io.output = nullptr;
  }
  header.packed_size = static_cast<std::uint32_t>(module.size() - header_bytes);
  header.unpacked_size = c.unpacked_count;
  header.data_crc = c.running_crc;
  const std::vector<std::uint8_t> encoded = EncodeModuleHeader(header);
  std::copy(encoded.begin(), encoded.end(), module.begin());

  if (options.progress) {
    const unsigned ratio = RatioPerMille(header.packed_size, header.unpacked_size);
    ConsolePrintf(" %u.%u%%\n", ratio / 10, ratio % 10);
    ConsoleFlush();
  }
  return module;
}

}  // namespace tolvex
