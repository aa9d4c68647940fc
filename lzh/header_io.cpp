/*
 * Moves headers and data between streams and memory while keeping the byte counters and running
 * CRC in step. Reading a header checks its sum before decoding fields by level, and
 * ReadModuleHeader turns each failure status into a fatal error. Writing encodes the whole header
 * first, then sends it out in two parts because the CRC skips the first two bytes.
 */
#include "lzh/header_io.h"

#include <array>

#include "base/bytes.h"
#include "base/checked_io.h"
#include "base/fatal_error.h"
#include "lzh/crc16.h"

namespace tolvex {

std::size_t ReadWithCrc(CodecCounters& counters, std::FILE* stream, std::uint8_t* buffer,
                        std::size_t count) {
  const std::size_t got = ReadOrStop(buffer, count, stream);
  // Only reading adds to this count; WriteWithCrc leaves it alone. At end of file got is 0 and
  // neither counter nor CRC changes.
  counters.unpacked_count += static_cast<std::uint32_t>(got);
  counters.running_crc = Crc16Update(counters.running_crc, {buffer, got});
  return got;
}

void WriteWithCrc(CodecCounters& counters, std::FILE* stream, const std::uint8_t* buffer,
                  std::size_t count) {
  WriteOrStop(buffer, count, stream);
  counters.running_crc = Crc16Update(counters.running_crc, {buffer, count});
}

namespace {

// Level-0 headers, as other archivers still write them, end with the CRC
// right after the name: H = 22 + N, no OS ID and no extension size.
std::optional<ModuleHeader> DecodeLevelZeroHeader(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLevelZeroFixedSize = 22;
  // The size test comes first so that the level byte is not read from a header too short to hold
  // it.
  if (bytes.size() < kNameOffset + 2 || bytes[kLevelOffset] != 0) return std::nullopt;
  std::optional<ModuleHeader> decoded = DecodeHeaderFields(bytes, kLevelZeroFixedSize);
  if (!decoded) return std::nullopt;
  ModuleHeader& header = *decoded;
  const std::size_t n = header.name_length;
  // The CRC has no fixed place here: a 5-byte name puts it at kNameOffset + 5.
  header.data_crc = LoadLe16(bytes, kNameOffset + n);
  header.os_id = 0;
  header.extension_size = 0;
  return decoded;
}

}  // namespace

HeaderStatus ReadHeaderBytes(std::FILE* stream, ModuleHeader& header) {
  std::array<std::uint8_t, kMaxHeaderSize + 2> bytes{};
  const int size = GetOrStop(stream);
  if (size == EOF) return HeaderStatus::kShort;
  if (size == 0) return HeaderStatus::kEnd;
  bytes[kHeaderSizeOffset] = static_cast<std::uint8_t>(size);
  // The size byte counts neither itself nor the sum byte: a size of 25 means 26 more bytes to
  // read, 27 in all.
  const std::size_t rest = static_cast<std::size_t>(size) + 1;  // sum byte and H bytes
  if (ReadOrStop(bytes.data() + 1, rest, stream) != rest) return HeaderStatus::kShort;
  const std::span<const std::uint8_t> all(bytes.data(), rest + 1);
  // The sum covers everything after the first two bytes and is checked before any field is used.
  if (HeaderSum(all.subspan(2)) != bytes[kHeaderSumOffset]) return HeaderStatus::kSumError;
  // A header too short to have a level byte goes to DecodeModuleHeader.
  std::optional<ModuleHeader> decoded = all.size() > kLevelOffset && all[kLevelOffset] == 0
                                            ? DecodeLevelZeroHeader(all)
                                            : DecodeModuleHeader(all);
  if (!decoded) return HeaderStatus::kMalformed;
  // Assigned only on success, so on any other status the caller's header keeps its old contents.
  header = std::move(*decoded);
  return HeaderStatus::kModule;
}

const char* HeaderStatusMessage(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::kShort:
      return "Can't read";
    case HeaderStatus::kSumError:
      return "Header sum error";
    case HeaderStatus::kMalformed:
      return "Header size error: the header is too short for its name";
    // These two are not failures and give an empty text.
    case HeaderStatus::kModule:
    case HeaderStatus::kEnd:
      break;
  }
  return "";
}

bool ReadModuleHeader(std::FILE* stream, CodecCounters& counters, ModuleHeader& header) {
  const HeaderStatus status = ReadHeaderBytes(stream, header);
  if (status == HeaderStatus::kEnd) return false;
  if (status != HeaderStatus::kModule) FatalError(HeaderStatusMessage(status));
  // The counters take the sizes the header states; running_crc is left as it was.
  counters.packed_count = header.packed_size;
  counters.unpacked_count = header.unpacked_size;
  return true;
}

void WriteModuleHeader(std::FILE* stream, CodecCounters& counters, const ModuleHeader& header) {
  const std::vector<std::uint8_t> bytes = EncodeModuleHeader(header);
  // The size and sum bytes stay outside the CRC. The rest is folded in, so a caller that needs the
  // data's CRC must save it before this call.
  WriteOrStop(bytes.data(), 2, stream);
  WriteWithCrc(counters, stream, bytes.data() + 2, bytes.size() - 2);
}

}  // namespace tolvex
