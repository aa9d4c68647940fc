#include "lzh/crc16.h"

#include <array>

namespace tolvex {
namespace {

// CRC-16/ARC tables for sixteen bytes at a time: kCrcTables[0] is the
// byte-wise table, kCrcTables[k] advances an entry by k further zero bytes.
constexpr unsigned kSlice = 16;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlice>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
    tables[0][i] = static_cast<std::uint16_t>(r);
  }
  for (unsigned k = 1; k < kSlice; ++k)
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned prev = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
    }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

std::uint16_t Crc16Update(std::uint16_t accumulator, std::span<const std::uint8_t> bytes) {
  const auto& t = kCrcTables;
  unsigned crc = accumulator;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= kSlice; left -= kSlice, p += kSlice) {
    crc ^= p[0] | (p[1] << 8);
    crc = t[15][crc & 0xFF] ^ t[14][crc >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
          t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
          t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  }
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return static_cast<std::uint16_t>(crc);
}

}  // namespace tolvex
