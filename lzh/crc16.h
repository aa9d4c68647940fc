// The CRC of a module's data.
#pragma once

#include <cstdint>
#include <span>

namespace tolvex {

// CRC-16/ARC, folded byte by byte; start at 0, no final XOR.
std::uint16_t Crc16Update(std::uint16_t accumulator, std::span<const std::uint8_t> bytes);

}  // namespace tolvex
