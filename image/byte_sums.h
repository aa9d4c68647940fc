// Plain loops over bytes in memory, apart from where they come from: the
// checksums' arithmetic and the scan for erased flash, loops the compiler can
// widen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

// The sum of the bytes.
std::uint32_t SumOfBytes(std::span<const std::uint8_t> bytes);

// The sum of the 16-bit little-endian words in pairs from the first byte; an
// odd last byte does not count.
std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes);

// The index of the first byte that is not erased flash (0xFF); bytes.size()
// when all are.
std::size_t FirstNotErased(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
