#include "image/chain.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/console.h"
#include "image/byte_sums.h"
#include "lzh/module_header.h"

namespace tolvex {

ChainEntry ReadChainEntry(ImageBytes& image, std::uint32_t offset) {
  ChainEntry entry;
  ReadAt(image, offset, entry.bytes);
  const std::span<const std::uint8_t> b(entry.bytes);
  entry.header_size = b[kHeaderSizeOffset];
  entry.packed_size = LoadLe32(b, kPackedSizeOffset);
  entry.unpacked_size = LoadLe32(b, kUnpackedSizeOffset);
  entry.id_offset = LoadLe16(b, kIdOffsetOffset);
  entry.module_id = LoadLe16(b, kModuleIdOffset);
  entry.name_length = b[kNameLengthOffset];
  entry.is_lh = HasModuleMethod(b);
  entry.erased = entry.packed_size == kErasedPackedSize;
  return entry;
}

bool HasModuleMethod(std::span<const std::uint8_t> header) {
  return header.size() >= kMethodOffset + 3 &&
         std::memcmp(header.data() + kMethodOffset, "-lh", 3) == 0;
}

std::optional<std::uint32_t> ModuleExtent(std::uint32_t packed_size, std::uint8_t header_size) {
  const std::uint64_t extent = std::uint64_t{packed_size} + header_size + 3;
  // Damaged sizes end up here: FFFFFFFFh with header size 0 gives 100000002h, which cut to 32 bits
  // would be an extent of 2.
  if (extent > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(extent);
}

std::optional<std::uint32_t> ModuleExtent(const ChainEntry& entry) {
  return ModuleExtent(entry.packed_size, entry.header_size);
}

std::uint32_t SystemBiosExtent(std::uint32_t packed_size, std::uint8_t header_size) {
  const std::uint64_t extent = std::uint64_t{packed_size} + header_size + 3 + 1;
  if (extent > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  // Packed size 8000h and header size 25h give 8029h, raised to 10000h.
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(extent), kMinSystemBiosExtent);
}

std::uint8_t SystemBiosSumByte(std::span<const std::uint8_t> module) {
  return static_cast<std::uint8_t>(SumOfBytes(module));
}

std::optional<std::uint32_t> ModuleEnd(std::uint32_t offset, const ChainEntry& entry) {
  const auto extent = ModuleExtent(entry);
  if (!extent) return std::nullopt;
  const std::uint64_t end = std::uint64_t{offset} + *extent;
  if (end > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(end);
}

std::string ReadStoredName(ImageBytes& image, std::uint32_t offset, const ChainEntry& entry) {
  std::string name;
  const std::size_t length = entry.name_length;
  if (kNameOffset + length <= kHeaderBlock) {
    name.assign(reinterpret_cast<const char*>(entry.bytes.data() + kNameOffset), length);
  } else {
    // Longer than the header block holds: read it from the image in full.
    std::vector<std::uint8_t> bytes(length);
    ReadAt(image, std::uint64_t{offset} + kNameOffset, bytes);
    name.assign(bytes.begin(), bytes.end());
  }
  // A name ends at its first 0 byte, as the header reader's terminated copy does.
  const auto nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return name;
}

std::string PrintableName(std::string_view name, bool terminal) {
  std::string out(name);
  for (char& c : out) {
    // Where char is signed, 9Bh would compare as a negative number and count as below 20h even for
    // a file.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (terminal && u >= 0x80 && u <= 0x9F)) c = '?';
  }
  return out;
}

std::string PrintableName(std::string_view name) {
  return PrintableName(name, ConsoleIsTerminal());
}

}  // namespace tolvex
