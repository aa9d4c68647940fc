#include "lzh/crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// The carry-less form works on the bits as the CRC sees them: the first
// byte's low bit is the message polynomial's highest term, so a 64-bit lane
// holds x^63 in bit 0. A product of two lanes lands one place short of a
// 128-bit register of that order, which the folding constants make good by
// one power of x less.

// x^n mod the generator x^16 + x^15 + x^2 + 1, as a lane (x^d in bit 63 - d).
constexpr std::uint64_t PowerModLane(unsigned n) {
  unsigned r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x18005;
  }
  std::uint64_t lane = 0;
  for (unsigned d = 0; d < 16; ++d)
    if ((r >> d) & 1) lane |= std::uint64_t{1} << (63 - d);
  return lane;
}

// Constants that carry a 128-bit register d bits on: the first eight bytes
// (the higher terms) by x^(64 + d), the last eight by x^d.
struct FoldBy {
  std::uint64_t high_terms;
  std::uint64_t low_terms;
};
constexpr FoldBy Fold(unsigned d) { return {PowerModLane(63 + d), PowerModLane(d - 1)}; }

__attribute__((target("pclmul"))) inline __m128i FoldOn(__m128i r, __m128i k, __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(r, k, 0x00);
  const __m128i low = _mm_clmulepi64_si128(r, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("pclmul"))) inline __m128i Constants(FoldBy f) {
  return _mm_set_epi64x(static_cast<long long>(f.low_terms), static_cast<long long>(f.high_terms));
}

// At least 64 bytes: four registers fold 64 bytes on at a time, then into
// one, which takes the remaining whole 16-byte blocks; the tables finish.
__attribute__((target("pclmul"))) std::uint16_t Crc16ByMultiply(unsigned crc, const std::uint8_t* p,
                                                                std::size_t n) {
  auto load = [](const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  // The accumulator goes into the first two bytes, as the byte-wise step
  // would put it.
  __m128i r0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i r1 = load(p + 16);
  __m128i r2 = load(p + 32);
  __m128i r3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by64 = Constants(Fold(512));
  for (; n >= 64; n -= 64, p += 64) {
    r0 = FoldOn(r0, by64, load(p));
    r1 = FoldOn(r1, by64, load(p + 16));
    r2 = FoldOn(r2, by64, load(p + 32));
    r3 = FoldOn(r3, by64, load(p + 48));
  }
  const __m128i by16 = Constants(Fold(128));
  __m128i r = FoldOn(FoldOn(FoldOn(r0, by16, r1), by16, r2), by16, r3);
  for (; n >= 16; n -= 16, p += 16) r = FoldOn(r, by16, load(p));
  alignas(16) std::uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), r);
  const std::uint16_t head = Crc16UpdateByTables(0, folded);
  return Crc16UpdateByTables(head, {p, n});
}

// Where the processor multiplies two lanes at once.
#define TOLVEX_WIDE __attribute__((target("avx2,vpclmulqdq,pclmul")))

TOLVEX_WIDE inline __m256i WideFoldOn(__m256i r, __m256i k, __m256i next) {
  const __m256i high = _mm256_clmulepi64_epi128(r, k, 0x00);
  const __m256i low = _mm256_clmulepi64_epi128(r, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(high, low), next);
}

TOLVEX_WIDE inline __m256i LoadWide(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

TOLVEX_WIDE inline __m256i BothLanes(FoldBy f) { return _mm256_broadcastsi128_si256(Constants(f)); }

// At least 256 bytes: four 32-byte registers (two 16-byte lanes each) fold
// 128 bytes on at a time, then into one, whose two halves fold into the
// 16-byte register of the form above.
TOLVEX_WIDE std::uint16_t Crc16ByWideMultiply(unsigned crc, const std::uint8_t* p, std::size_t n) {
  __m256i r0 = _mm256_xor_si256(LoadWide(p), _mm256_set_epi64x(0, 0, 0, crc));
  __m256i r1 = LoadWide(p + 32);
  __m256i r2 = LoadWide(p + 64);
  __m256i r3 = LoadWide(p + 96);
  p += 128;
  n -= 128;
  const __m256i by128 = BothLanes(Fold(1024));
  for (; n >= 128; n -= 128, p += 128) {
    r0 = WideFoldOn(r0, by128, LoadWide(p));
    r1 = WideFoldOn(r1, by128, LoadWide(p + 32));
    r2 = WideFoldOn(r2, by128, LoadWide(p + 64));
    r3 = WideFoldOn(r3, by128, LoadWide(p + 96));
  }
  const __m256i by32 = BothLanes(Fold(256));
  const __m256i r = WideFoldOn(WideFoldOn(WideFoldOn(r0, by32, r1), by32, r2), by32, r3);
  const __m128i by16 = Constants(Fold(128));
  __m128i folded = FoldOn(_mm256_castsi256_si128(r), by16, _mm256_extracti128_si256(r, 1));
  for (; n >= 16; n -= 16, p += 16)
    folded = FoldOn(folded, by16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  alignas(16) std::uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), folded);
  return Crc16UpdateByTables(Crc16UpdateByTables(0, bytes), {p, n});
}

bool HasMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}

bool HasWideMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx2") &&
                          __builtin_cpu_supports("vpclmulqdq");
  return has;
}

#endif

}  // namespace

std::uint16_t Crc16UpdateByTables(std::uint16_t accumulator, std::span<const std::uint8_t> bytes) {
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

std::uint16_t Crc16Update(std::uint16_t accumulator, std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
  if (bytes.size() >= 256 && HasWideMultiply())
    return Crc16ByWideMultiply(accumulator, bytes.data(), bytes.size());
  if (bytes.size() >= 64 && HasMultiply())
    return Crc16ByMultiply(accumulator, bytes.data(), bytes.size());
#endif
  return Crc16UpdateByTables(accumulator, bytes);
}

}  // namespace tolvex
