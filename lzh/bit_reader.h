// Packed input for the decoder: a window of look-ahead bits over the
// module's data. Past the data it supplies zero bits for look-ahead only;
// consuming one of them marks the stream as truncated.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace tolvex {

struct BitReader {
  std::uint64_t window = 0;            // next bits, most significant first
  unsigned count = 0;                  // valid bits in window
  const std::uint8_t* next = nullptr;  // unread bytes of the module's data
  const std::uint8_t* end = nullptr;
  std::uint64_t zero_bytes = 0;  // filler bytes supplied past the data

  void Start(std::span<const std::uint8_t> packed) {
    zero_bytes = 0;
    window = 0;
    count = 0;
    next = packed.data();
    end = packed.data() + packed.size();
    Refill();
  }

  // Tops the window up to at least 57 bits.
  void Refill() {
    if (end - next >= 8) {
      // Bits past the whole bytes taken belong to the bytes that come next
      // and are ORed in again, unchanged, when those are taken.
      window |= LoadBigEndian64(next) >> count;
      const unsigned take = (63 - count) >> 3;
      next += take;
      count += take * 8;
      return;
    }
    while (count <= 56) {
      if (next == end) {
        zero_bytes += (64 - count) / 8;
        count += (64 - count) / 8 * 8;
        break;
      }
      window |= static_cast<std::uint64_t>(*next++) << (56 - count);
      count += 8;
    }
  }

  // The next 16 bits.
  std::uint32_t Peek16() {
    if (count < 16) Refill();
    return static_cast<std::uint32_t>(window >> 48);
  }

  // Drops n bits (n at most 16, after a Peek16).
  void Skip(unsigned n) {
    window <<= n;
    count -= n;
  }

  std::uint32_t Read(unsigned n) {
    const std::uint32_t bits = n == 0 ? 0 : Peek16() >> (16 - n);
    Skip(n);
    return bits;
  }

  // True once a bit past the end of the data has been consumed.
  bool Truncated() const { return zero_bytes * 8 > count; }

 private:
  static std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
  }
};

}  // namespace tolvex
