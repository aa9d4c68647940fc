// Packed input for the decoder: a window of look-ahead bits over the
// module's data. Past the data it supplies zero bits for look-ahead only;
// consuming one of them marks the stream as truncated.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "base/checked_io.h"

namespace tolvex {

struct BitReader {
  std::uint64_t window = 0;            // next bits, most significant first
  unsigned count = 0;                  // valid bits in window
  const std::uint8_t* next = nullptr;  // unread bytes of the buffer
  const std::uint8_t* end = nullptr;
  std::FILE* source = nullptr;
  std::uint32_t source_left = 0;  // module bytes not yet read from source
  std::uint64_t zero_bytes = 0;   // filler bytes supplied past the data
  std::array<std::uint8_t, 16384> buffer{};

  void Start(std::FILE* stream, std::uint32_t packed_size) {
    source = stream;
    source_left = packed_size;
    zero_bytes = 0;
    window = 0;
    count = 0;
    next = end = buffer.data();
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
      if (next == end && !Load()) {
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
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
  }

  bool Load() {
    if (source_left == 0 || source == nullptr) return false;
    const std::size_t want = source_left < buffer.size() ? source_left : buffer.size();
    const std::size_t got = ReadOrStop(buffer.data(), want, source);
    if (got == 0) {
      source_left = 0;  // the archive ends early: the rest is missing
      return false;
    }
    source_left -= static_cast<std::uint32_t>(got);
    next = buffer.data();
    end = buffer.data() + got;
    return true;
  }
};

}  // namespace tolvex
