// Synthetic BIOS images for tests: every byte made from the format rules, so
// a test can say exactly what it expects. Nothing here uses the image library
// under test.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lzh/module_header.h"

namespace tolvex::test {

inline constexpr std::uint32_t kSize128K = 0x20000;
inline constexpr std::uint32_t kSize256K = 0x40000;
inline constexpr std::uint32_t kSize512K = 0x80000;
inline constexpr std::uint32_t kSize1M = 0x100000;
inline constexpr std::size_t kMicrocodeBlockSize = 2048;

struct TestModule {
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
  std::string name;
  std::vector<std::uint8_t> data;
  bool compress = false;  // through the real codec; stored "-lh0-" otherwise
  // When not empty, placed verbatim instead of a module made from the fields
  // above (damaged headers, foreign bytes).
  std::vector<std::uint8_t> raw;
};

// A stored (or, with compress, codec-packed) module. Spelled as a call so
// that callers need not name every field.
TestModule MakeTestModule(std::uint16_t module_id, std::string name, std::vector<std::uint8_t> data,
                          bool compress = false, std::uint16_t id_offset = 0);

// A -lh5- module whose first block announces 31 length-code lengths, more
// than the alphabet holds: decoding it is fatal ("Bad table").
TestModule BadTableModule(std::uint16_t module_id, const std::string& name);

// What the 1 KB page named by the block word holds.
enum class BlockPage {
  kErased,  // all 0xFF
  kImd,     // "IMD$" then 0xFF
  kCode,    // boot code of an older generation (no checksum block)
};

struct TestImageSpec {
  std::uint32_t size = kSize128K;

  // The System BIOS module (module ID 5000h) at first_module; chain modules
  // follow at first_module + its extent + 1 (at least 0x10000). Without it,
  // the chain modules begin at first_module.
  bool system_bios = true;
  std::uint32_t first_module = 0;
  std::vector<std::uint8_t> system_bios_data;  // empty: 0x8000 bytes of pattern
  std::string system_bios_name = "SYSBIOS.BIN";
  std::uint16_t system_bios_id = 0x5000;
  bool compress_system_bios = false;
  // The byte right after the System BIOS module: its 8-bit sum, as the
  // factory images keep it (the older boot blocks check it).
  bool system_bios_sum_byte = true;

  std::vector<TestModule> modules;

  // The boot-block marker record "*BBSS*" at top_base + window * 0x10000 + offset
  // (by default in the boot block, above the area end).
  bool marker = true;
  std::uint32_t marker_window = 1;
  std::uint32_t marker_offset = 0xF900;
  std::uint16_t page_word = 0xF000;
  std::uint16_t area_end_word = 0xE000;
  std::uint16_t block_word = 0x4000;
  std::uint8_t flags = 0;  // bit 1: the block flag
  BlockPage block_page = BlockPage::kErased;

  // Microcode table of the boot block. The pointer word is derived from
  // microcode_place (an offset in the marker's window) unless given.
  std::optional<std::uint16_t> microcode_pointer;
  std::uint32_t microcode_place = 0xE800;                 // room for two blocks below the marker
  std::vector<std::vector<std::uint8_t>> boot_microcode;  // 2048-byte blocks

  // A "BtBkVgaRom" paragraph at top_base + offset, the ROM in the next one.
  std::optional<std::uint32_t> vga_marker_paragraph;
  std::vector<std::uint8_t> boot_vga_rom;

  std::uint8_t logo_options = 0xFF;  // the byte at top_base + 0x1E05A

  // Write the checksum byte pair, word and (with a usable block) balance the
  // way a flashed image carries them.
  bool checksums = false;
};

std::vector<std::uint8_t> BuildTestImage(const TestImageSpec& recipe);

// Header + data + the 0 byte that ends a one-module archive.
std::vector<std::uint8_t> MakeModuleBytes(const TestModule& module);

// An option ROM: 55 AA, size byte, a PCI data structure at the word at 18h,
// byte sum 0 mod 256.
std::vector<std::uint8_t> MakeOptionRom(std::size_t blocks512, std::uint16_t vendor,
                                        std::uint16_t device, std::uint8_t fill_seed = 1);

// A 2048-byte update block: six non-zero header words, word sum 0.
std::vector<std::uint8_t> MakeMicrocodeUpdate(std::uint8_t update_id, std::uint16_t cpuid,
                                              std::uint8_t package = 1);

// A 2048-byte bridge block: the words of bytes 64..1855 sum to the word at 12.
std::vector<std::uint8_t> MakeBridgeBlock(std::uint32_t north, std::uint32_t south,
                                          std::uint16_t update_id, std::uint16_t cpuid);

// Deterministic filler bytes that contain no 0xFF run and no "-lh".
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed = 0);

// The default System BIOS data with mov ax,4F02h (B8 02 4F) inside: the code
// of a board that sets a VESA graphics mode, so draws 256-colour logos.
std::vector<std::uint8_t> VesaSystemBiosData();

struct ChainModule {
  std::uint32_t offset = 0;
  std::uint16_t module_id = 0;
  ModuleHeader header;
  std::vector<std::uint8_t> data;  // packed_size bytes after the header
};

// The chain from start: stops at an erased header, a header that does not
// decode, or a module that runs past end.
std::vector<ChainModule> ReadChainBack(std::span<const std::uint8_t> image, std::uint32_t start,
                                       std::uint32_t end);

// Where the builder put things (computed from the recipe alone).
struct TestImagePlaces {
  std::uint32_t top_base = 0;
  std::uint32_t window_base = 0;
  std::uint32_t marker = 0;
  std::uint32_t chain_start = 0;
  std::uint32_t area_end = 0;
  std::uint32_t checksum_block = 0;
  std::uint32_t microcode_table = 0;
  std::vector<std::uint32_t> module_offsets;
  std::uint32_t chain_end = 0;  // first byte after the last module
};
TestImagePlaces PlacesOf(const TestImageSpec& recipe);

// Independent checks of the checksums of an image.
std::uint8_t ByteSum(std::span<const std::uint8_t> image, std::uint32_t from, std::uint32_t to);
std::uint16_t WordSum(std::span<const std::uint8_t> image, std::uint32_t from);

}  // namespace tolvex::test
