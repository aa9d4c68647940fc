// The level-1 header in front of every module and every one-module archive.
// Its time-stamp words carry the module ID and the ID offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvex {

// Offsets from the first header byte.
inline constexpr std::size_t kHeaderSizeOffset = 0;
inline constexpr std::size_t kHeaderSumOffset = 1;
inline constexpr std::size_t kMethodOffset = 2;
inline constexpr std::size_t kMethodLength = 5;
inline constexpr std::size_t kPackedSizeOffset = 7;
inline constexpr std::size_t kUnpackedSizeOffset = 11;
inline constexpr std::size_t kIdOffsetOffset = 15;
inline constexpr std::size_t kModuleIdOffset = 17;
inline constexpr std::size_t kAttributeOffset = 19;
inline constexpr std::size_t kLevelOffset = 20;
inline constexpr std::size_t kNameLengthOffset = 21;
inline constexpr std::size_t kNameOffset = 22;
// H = header bytes after the sum byte = kHeaderFixedSize + name length.
inline constexpr std::size_t kHeaderFixedSize = 25;
inline constexpr std::size_t kMaxHeaderSize = 255;
inline constexpr std::size_t kMaxStoredName = kMaxHeaderSize - kHeaderFixedSize;  // 230

// packed_size of erased flash: the end of a module chain.
inline constexpr std::uint32_t kErasedPackedSize = 0xFFFFFFFF;
inline constexpr std::uint16_t kSystemBiosModuleId = 0x5000;

struct ModuleHeader {
  std::uint8_t header_size = 0;  // H
  std::uint8_t header_sum = 0;
  std::array<char, kMethodLength> method{'-', 'l', 'h', '5', '-'};
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint16_t id_offset = 0;
  std::uint16_t module_id = 0;
  std::uint8_t attribute = 0x20;
  std::uint8_t level = 0x01;
  std::uint8_t name_length = 0;
  std::string name;
  std::uint16_t data_crc = 0;
  std::uint8_t os_id = 0x20;
  std::uint16_t extension_size = 0;
};

// Low 8 bits of the sum of the given bytes (the H bytes after the sum byte).
std::uint8_t HeaderSum(std::span<const std::uint8_t> bytes);

// Decodes a header from bytes that start at its size byte. Gives nothing when
// fewer than H + 2 bytes are present or when H < 25 + name length. The sum is
// not checked here; compare header_sum with HeaderSum yourself.
std::optional<ModuleHeader> DecodeModuleHeader(std::span<const std::uint8_t> bytes);

// The fields up to and including the stored name, shared by the header
// levels: nothing when fewer than H + 2 bytes are present or when
// H < fixed_size + name length. The trailer after the name is left unset.
std::optional<ModuleHeader> DecodeHeaderFields(std::span<const std::uint8_t> bytes,
                                               std::size_t fixed_size);

// The H + 2 header bytes, with H = 25 + name length and a correct sum.
std::vector<std::uint8_t> EncodeModuleHeader(const ModuleHeader& header);

}  // namespace tolvex
