// The CRC of a module's data.
#pragma once

#include <cstdint>
#include <span>

namespace tolvex {

// CRC-16/ARC, folded byte by byte; start at 0, no final XOR. Long runs go
// through the processor's carry-less multiply where it has one (two lanes at
// once where it can).
std::uint16_t Crc16Update(std::uint16_t accumulator, std::span<const std::uint8_t> bytes);

// The same by tables alone, on every processor.
std::uint16_t Crc16UpdateByTables(std::uint16_t accumulator, std::span<const std::uint8_t> bytes);

}  // namespace tolvex
