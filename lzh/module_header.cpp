/*
 * Converts module headers between their byte form and ModuleHeader. Decoding reads the fields up
 * to the name first, then the trailer, whose place depends on H; encoding lays out the same fields
 * and computes size, name length and sum itself, ignoring those members of its argument.
 */
#include "lzh/module_header.h"

#include "base/bytes.h"

namespace tolvex {

std::uint8_t HeaderSum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum);
}

std::optional<ModuleHeader> DecodeHeaderFields(std::span<const std::uint8_t> bytes,
                                               std::size_t fixed_size) {
  // The name length, the last byte before the name, must be readable before H can be checked
  // against it.
  if (bytes.size() < kNameOffset) return std::nullopt;
  ModuleHeader h;
  h.header_size = bytes[kHeaderSizeOffset];
  h.header_sum = bytes[kHeaderSumOffset];
  // H leaves out the size and sum bytes themselves, hence the 2.
  const std::size_t total = static_cast<std::size_t>(h.header_size) + 2;
  h.name_length = bytes[kNameLengthOffset];
  if (h.header_size < fixed_size + h.name_length || bytes.size() < total) return std::nullopt;
  for (std::size_t i = 0; i < kMethodLength; ++i)
    h.method[i] = static_cast<char>(bytes[kMethodOffset + i]);
  h.packed_size = LoadLe32(bytes, kPackedSizeOffset);
  h.unpacked_size = LoadLe32(bytes, kUnpackedSizeOffset);
  h.id_offset = LoadLe16(bytes, kIdOffsetOffset);
  h.module_id = LoadLe16(bytes, kModuleIdOffset);
  h.attribute = bytes[kAttributeOffset];
  h.level = bytes[kLevelOffset];
  h.name.assign(reinterpret_cast<const char*>(bytes.data() + kNameOffset), h.name_length);
  return h;
}

std::optional<ModuleHeader> DecodeModuleHeader(std::span<const std::uint8_t> bytes) {
  std::optional<ModuleHeader> decoded = DecodeHeaderFields(bytes, kHeaderFixedSize);
  if (!decoded) return std::nullopt;
  ModuleHeader& h = *decoded;
  // The trailer (CRC, OS ID, extension size) ends the H bytes, counted
  // back from H, as the reader of a longer header finds it.
  h.data_crc = LoadLe16(bytes, h.header_size - 3u);
  // With an 8-byte name H is 33: the CRC is at 30, the OS ID at 32 and the extension size at 33,
  // which ends the 35 bytes. H is at least 25 here, so the subtractions cannot wrap.
  h.os_id = bytes[h.header_size - 1u];
  h.extension_size = LoadLe16(bytes, h.header_size);
  return decoded;
}

std::vector<std::uint8_t> EncodeModuleHeader(const ModuleHeader& header) {
  // A longer name is cut to 230 bytes, which keeps H within its single byte.
  const std::size_t n = header.name.size() > kMaxStoredName ? kMaxStoredName : header.name.size();
  const std::size_t h = kHeaderFixedSize + n;
  std::vector<std::uint8_t> out(h + 2, 0);
  out[kHeaderSizeOffset] = static_cast<std::uint8_t>(h);
  for (std::size_t i = 0; i < kMethodLength; ++i)
    out[kMethodOffset + i] = static_cast<std::uint8_t>(header.method[i]);
  StoreLe32(out, kPackedSizeOffset, header.packed_size);
  StoreLe32(out, kUnpackedSizeOffset, header.unpacked_size);
  StoreLe16(out, kIdOffsetOffset, header.id_offset);
  StoreLe16(out, kModuleIdOffset, header.module_id);
  out[kAttributeOffset] = header.attribute;
  out[kLevelOffset] = header.level;
  out[kNameLengthOffset] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i)
    out[kNameOffset + i] = static_cast<std::uint8_t>(header.name[i]);
  StoreLe16(out, kNameOffset + n, header.data_crc);
  out[kNameOffset + n + 2] = header.os_id;
  StoreLe16(out, kNameOffset + n + 3, header.extension_size);
  // Comes last because the sum covers all bytes after the first two.
  out[kHeaderSumOffset] = HeaderSum(std::span<const std::uint8_t>(out).subspan(2));
  return out;
}

}  // namespace tolvex
