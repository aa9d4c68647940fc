// Packed input for the decoder: a window of look-ahead bits over the
// module's data. Past the data it supplies zero bits for look-ahead only;
// consuming one of them marks the stream as truncated.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace tolvex {

struct BitReader {
  std::uint64_t window = 0;  // next bits, most significant first
  unsigned count = 0;        // valid bits in window
  std::FILE* source = nullptr;
  std::uint32_t source_left = 0;  // module bytes not yet read from source
  std::uint64_t zero_bytes = 0;   // filler bytes supplied past the data
  std::array<std::uint8_t, 16384> buffer{};
  std::uint32_t at = 0;
  std::uint32_t end = 0;

  void Start(std::FILE* stream, std::uint32_t packed_size) {
    source = stream;
    source_left = packed_size;
    zero_bytes = 0;
    window = 0;
    count = 0;
    at = end = 0;
    Refill();
  }

  void Refill() {
    while (count <= 56) {
      if (at == end && !Load()) {
        zero_bytes += (64 - count) / 8;
        count += (64 - count) / 8 * 8;
        break;
      }
      window |= static_cast<std::uint64_t>(buffer[at++]) << (56 - count);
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
  bool Load() {
    if (source_left == 0 || source == nullptr) return false;
    const std::size_t want = source_left < buffer.size() ? source_left : buffer.size();
    const std::size_t got = std::fread(buffer.data(), 1, want, source);
    if (got == 0) {
      source_left = 0;  // the archive ends early: the rest is missing
      return false;
    }
    source_left -= static_cast<std::uint32_t>(got);
    at = 0;
    end = static_cast<std::uint32_t>(got);
    return true;
  }
};

}  // namespace tolvex
