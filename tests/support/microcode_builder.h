// Synthetic CPU microcode updates for tests: 2048-byte blocks with the
// header fields a test names and a checksum word that makes the 512 words
// sum to 0, and the text form of such blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::test {

struct TestUpdate {
  std::uint32_t cpuid = 0x0A51;
  std::uint32_t flags = 0x01;
  std::uint32_t revision = 0x01;
  std::uint32_t date = 0x03142025;  // BCD month, day, year: 2025-03-14
  std::uint8_t seed = 0;            // varies the payload words
  std::uint32_t header_version = 1;
};

// The block; with bad_checksum its words sum to 1 instead of 0.
std::vector<std::uint8_t> MakeUpdate(const TestUpdate& update, bool bad_checksum = false);

// Several blocks back to back, as a package file holds them.
std::vector<std::uint8_t> JoinUpdates(const std::vector<std::vector<std::uint8_t>>& blocks);

// A module in the offset-table form: one entry 4000xxxxh per slot, the
// closing word FFFFh, then the slots back to back (an empty slot is 2048
// zero bytes).
std::vector<std::uint8_t> OffsetTableModule(const std::vector<std::vector<std::uint8_t>>& slots);

// The offsets a module's table names, read here on its own.
std::vector<std::uint16_t> TableOffsets(const std::vector<std::uint8_t>& module);

// The text form: a comment line, then eight "0x%08X" words a line.
std::string UpdateTextForm(const std::vector<std::uint8_t>& bytes);

// The sum of the little-endian 32-bit words, computed here on its own.
std::uint32_t WordSum32(const std::vector<std::uint8_t>& bytes, std::size_t from = 0,
                        std::size_t count = 2048);

}  // namespace tolvex::test
