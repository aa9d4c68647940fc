// The census of the family's real images (tests/data/census): structural
// facts of each image, read into plain records for the twin builder and the
// tests that compare a twin's listing with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::test {

struct CensusModule {
  std::uint32_t offset = 0;
  std::uint32_t header_size = 0;
  bool header_sum_ok = true;
  std::string method;
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
  std::uint8_t attribute = 0;
  std::uint8_t level = 0;
  std::uint32_t name_length = 0;
  std::string name_shape;
  std::uint32_t extent = 0;
  bool decodes_with_crc = true;
};

struct CensusUpdate {
  bool empty = false;  // an all-zero slot
  std::uint32_t header_version = 0;
  std::uint32_t revision = 0;
  std::uint32_t date = 0;  // BCD month, day, year as the block stores it
  std::uint32_t cpuid = 0;
  std::uint32_t flags = 0;
  std::uint32_t loader = 0;
  bool sum_ok = true;
};

struct CensusMicrocode {
  std::string form;  // "blocks" or "offset table"
  std::vector<CensusUpdate> blocks;
  std::uint32_t table_bytes = 0;       // offset table only
  std::vector<std::uint32_t> entries;  // offsets of the updates, table order
  std::int32_t trailing = 0;           // bytes after the last whole update
};

struct CensusPicture {
  std::uint16_t module_id = 0;
  std::uint32_t offset = 0;
  std::string form;
  std::string signature;  // bitmap forms
  std::uint32_t width = 0, height = 0;
  std::uint32_t columns = 0, rows = 0;  // text cells
  std::uint32_t size = 0;
  std::vector<std::uint8_t> first_bytes;  // unknown form
};

struct CensusRun {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::optional<std::vector<std::uint8_t>> bytes;  // given for short runs only
};

struct CensusPlace {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> stored;
  std::vector<std::uint8_t> checksum_pass_writes;
};

struct CensusBlock {
  std::uint32_t offset = 0;
  bool flag = false;
  bool looks_used = false;
  std::string form;  // "erased", "tagged (IMD$)", "pair table", "other bytes"
};

struct CensusChecksums {
  std::optional<CensusPlace> byte_pair;
  std::optional<CensusPlace> word;
  std::optional<CensusBlock> block;
  std::uint32_t bytes_the_pass_would_change = 0;
};

struct CensusMarker {
  std::uint32_t offset = 0;
  std::uint16_t page_word = 0, area_end_word = 0, block_word = 0, microcode_pointer = 0;
  bool block_flag = false;
  std::vector<std::uint8_t> bytes_after_marker;  // 34 bytes from marker + 6
};

struct CensusLayout {
  std::uint32_t top_base = 0;
  bool large = false;
  bool banked = false;
  std::uint32_t first_module = 0;
  std::uint32_t chain_start = 0;
  std::uint32_t area_end = 0;
  std::uint32_t chain_end = 0;
};

// Facts of the decoded System BIOS (and of the XGROUP modules for the VESA
// call).
struct CensusSystemCode {
  std::optional<std::uint32_t> bios_id_offset;  // in the decoded System BIOS
  std::string bios_id_shape;                    // letters x/X, digits 9, the rest kept
  std::optional<std::uint32_t> bios_date_offset;
  std::string bios_date_shape;
  bool f000_sum_zero = false;   // the last 64 KB sum to 0 (8-bit)
  bool sets_vesa_mode = false;  // B8 02 4F in the System BIOS or an XGROUP module
  // The byte right after the System BIOS module and the 8-bit sum of the
  // module's bytes up to it.
  std::optional<std::uint32_t> sum_byte_offset;
  std::uint8_t sum_byte_stored = 0;
  std::uint8_t sum_of_module = 0;
};

struct CensusImage {
  std::string image;  // "image-NNN"
  std::string board;
  std::uint32_t size = 0;
  CensusLayout layout;
  std::optional<CensusMarker> marker;
  std::optional<CensusModule> system_bios;
  std::vector<CensusModule> modules;
  std::vector<CensusPicture> pictures;
  std::optional<CensusMicrocode> microcode;
  std::vector<CensusRun> between_chain_and_area_end;
  std::optional<CensusChecksums> checksums;
  std::uint32_t boot_microcode_offset = 0;
  std::vector<CensusUpdate> boot_microcode;
  bool boot_block_vga_marker = false;
  std::optional<CensusSystemCode> system_code;
};

// The census in the project's test data.
std::filesystem::path CensusPath();

// Every image of the census, in its order; throws on a file that does not
// read as the census.
std::vector<CensusImage> LoadCensus(const std::filesystem::path& path = CensusPath());

}  // namespace tolvex::test
