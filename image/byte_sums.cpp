#include "image/byte_sums.h"

namespace tolvex {

std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes) {
  // The low bytes and the high bytes apart, then the high sum moved up: the
  // same total modulo 2^32, in a loop without a shift per word.
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  const std::size_t even = bytes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < even; i += 2) {
    low += bytes[i];
    high += bytes[i + 1];
  }
  return low + (high << 8);
}

std::size_t FirstNotErased(std::span<const std::uint8_t> bytes) {
  // Eight bytes at a time up to the stretch that holds a byte of data.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint8_t all = 0xFF;
    for (std::size_t k = 0; k < 8; ++k) all &= bytes[i + k];
    if (all != 0xFF) break;
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i] != 0xFF) return i;
  return bytes.size();
}

}  // namespace tolvex
