// The checksums' arithmetic over bytes in memory, apart from where they come
// from: plain loops the compiler can widen.
#pragma once

#include <cstdint>
#include <span>

namespace tolvex {

// The sum of the bytes.
std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes);

// The sum of the 16-bit little-endian words in pairs from the first byte; an
// odd last byte does not count.
std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
