/*
 * Turns the first bytes of an archive into a module header and a status. The size byte fixes how
 * many bytes belong to the header, the level byte picks the decoder, and the byte sum is then
 * weighed together with the decoder's result. Level 0 has its own path, which fills in the fields
 * that its layout lacks.
 */
#include "lzh/header_io.h"

#include <optional>
#include <utility>

#include "base/bytes.h"

namespace tolvex {
namespace {

// Level-0 headers, as other archivers still write them, end with the CRC
// right after the name: H = 22 + N, no OS ID and no extension size.
std::optional<ModuleHeader> DecodeLevelZeroHeader(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLevelZeroFixedSize = 22;
  // The least size leaves room for the two CRC bytes after an empty name.
  if (bytes.size() < kNameOffset + 2 || bytes[kLevelOffset] != 0) return std::nullopt;
  std::optional<ModuleHeader> decoded = DecodeHeaderFields(bytes, kLevelZeroFixedSize);
  if (!decoded) return std::nullopt;
  ModuleHeader& header = *decoded;
  const std::size_t n = header.name_length;
  header.data_crc = LoadLe16(bytes, kNameOffset + n);
  header.os_id = 0;
  header.extension_size = 0;
  return decoded;
}

}  // namespace

HeaderStatus ReadHeaderBytes(std::span<const std::uint8_t> bytes, ModuleHeader& header) {
  if (bytes.empty()) return HeaderStatus::kShort;
  const std::size_t size = bytes[kHeaderSizeOffset];
  // Tested before the length, so a lone 0 byte is the end mark and not a short header.
  if (size == 0) return HeaderStatus::kEnd;
  const std::size_t total = size + 2;  // size byte, sum byte and H bytes
  if (bytes.size() < total) return HeaderStatus::kShort;
  const std::span<const std::uint8_t> all = bytes.first(total);
  // The size test guards the index: a header too short to have a level byte goes to
  // DecodeModuleHeader.
  std::optional<ModuleHeader> decoded = all.size() > kLevelOffset && all[kLevelOffset] == 0
                                            ? DecodeLevelZeroHeader(all)
                                            : DecodeModuleHeader(all);
  const bool sum_holds = HeaderSum(all.subspan(2)) == all[kHeaderSumOffset];
  // A wrong sum takes precedence: fields that can't be decoded count as malformed only when the
  // sum holds.
  if (!decoded) return sum_holds ? HeaderStatus::kMalformed : HeaderStatus::kSumError;
  header = std::move(*decoded);
  return sum_holds ? HeaderStatus::kModule : HeaderStatus::kSumError;
}

const char* HeaderStatusMessage(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::kShort:
      return "Can't read";
    case HeaderStatus::kSumError:
      return "Header sum error";
    case HeaderStatus::kMalformed:
      return "Header size error: the header is too short for its name";
    case HeaderStatus::kModule:
    case HeaderStatus::kEnd:
      break;
  }
  return "";
}

}  // namespace tolvex
