#include "image/byte_sums.h"

namespace tolvex {

std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    sum += static_cast<std::uint32_t>(bytes[i] | bytes[i + 1] << 8);
  return sum;
}

}  // namespace tolvex
