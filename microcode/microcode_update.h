// One CPU microcode update: a 2048-byte block of little-endian 32-bit words
// with its header fields, and the checks an update must pass before it may
// go into an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace tolvex {

inline constexpr std::size_t kUpdateSize = 2048;

// The header's 32-bit little-endian fields, by byte offset: the one home of
// the record's layout for the edits, the listings and their records.
inline constexpr std::size_t kUpdateHeaderVersionAt = 0;
inline constexpr std::size_t kUpdateRevisionAt = 4;
inline constexpr std::size_t kUpdateDateAt = 8;  // BCD: month, day, year (high to low)
inline constexpr std::size_t kUpdateCpuidAt = 12;
inline constexpr std::size_t kUpdateChecksumAt = 16;
inline constexpr std::size_t kUpdateLoaderRevisionAt = 20;
inline constexpr std::size_t kUpdateFlagsAt = 24;
inline constexpr std::size_t kUpdateDataSizeAt = 28;   // 0: the fixed 2000 bytes
inline constexpr std::size_t kUpdateTotalSizeAt = 32;  // 0: the fixed 2048 bytes

// The bridge layout a block of the /D table may have instead: the words of
// bytes 64..1855 sum to the word at 12.
inline constexpr std::size_t kBridgeUpdateAt = 4;
inline constexpr std::size_t kBridgeSumAt = 12;
inline constexpr std::size_t kBridgeNorthAt = 16;
inline constexpr std::size_t kBridgeSouthAt = 20;
inline constexpr std::size_t kBridgeCpuidAt = 24;
inline constexpr std::size_t kBridgeSumFirst = 64;
inline constexpr std::size_t kBridgeSumLast = 1852;
inline constexpr std::uint32_t kUpdateHeaderVersion = 1;

struct MicrocodeUpdate {
  std::uint32_t header_version = 0;
  std::uint32_t revision = 0;
  std::uint32_t date = 0;
  std::uint32_t cpuid = 0;
  std::uint32_t checksum = 0;
  std::uint32_t loader_revision = 0;
  std::uint32_t processor_flags = 0;
  bool sum_valid = false;           // the 512 words sum to 0
  std::vector<std::uint8_t> bytes;  // the whole block, kUpdateSize bytes
};

// The sum of the little-endian 32-bit words of the bytes (modulo 2^32); a
// short last word counts with zero bytes after it.
std::uint32_t UpdateWordSum(std::span<const std::uint8_t> bytes);

// The fields of a block; bytes past the end of a short block read as 0xFF.
MicrocodeUpdate DecodeUpdate(std::span<const std::uint8_t> block);

// A block with header version 1: the module's blocks that name a processor.
bool IsUpdate(const MicrocodeUpdate& update);

// Whether the block can go into an image as an update, or why not: it must
// be 2048 bytes, carry header version 1, declare no other size and sum to 0.
Status CheckUpdate(std::span<const std::uint8_t> block);

// The date word as YYYY-MM-DD, its BCD digits shown as they are.
std::string UpdateDate(std::uint32_t date);

// "0686 flags 04 revision 08": how messages name an update.
std::string DescribeUpdate(const MicrocodeUpdate& update);

// "cpu0686_plat04_ver08.bin", the file an extraction writes the update to.
std::string UpdateFileName(const MicrocodeUpdate& update);

// Two updates are for the same platforms when their flag bits meet, or when
// both carry the same flags (0 included).
bool FlagsOverlap(std::uint32_t a, std::uint32_t b);

}  // namespace tolvex
