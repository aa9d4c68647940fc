#include "lzh/module_header.h"

#include <array>

#include "base/bytes.h"

namespace tolvex {
namespace {

// CRC-16/ARC tables for eight bytes at a time: kCrcTables[0] is the
// byte-wise table, kCrcTables[k] advances an entry by k further zero bytes.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
    tables[0][i] = static_cast<std::uint16_t>(r);
  }
  for (unsigned k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned prev = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
    }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

std::uint8_t HeaderSum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum);
}

std::uint16_t Crc16Update(std::uint16_t accumulator, std::span<const std::uint8_t> bytes) {
  const auto& t = kCrcTables;
  unsigned crc = accumulator;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    crc ^= p[0] | (p[1] << 8);
    crc = t[7][crc & 0xFF] ^ t[6][crc >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
  }
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return static_cast<std::uint16_t>(crc);
}

std::optional<ModuleHeader> DecodeHeaderFields(std::span<const std::uint8_t> bytes,
                                               std::size_t fixed_size) {
  if (bytes.size() < kNameOffset) return std::nullopt;
  ModuleHeader h;
  h.header_size = bytes[kHeaderSizeOffset];
  h.header_sum = bytes[kHeaderSumOffset];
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
  h.os_id = bytes[h.header_size - 1u];
  h.extension_size = LoadLe16(bytes, h.header_size);
  return decoded;
}

std::vector<std::uint8_t> EncodeModuleHeader(const ModuleHeader& header) {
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
  out[kHeaderSumOffset] = HeaderSum(std::span<const std::uint8_t>(out).subspan(2));
  return out;
}

}  // namespace tolvex
