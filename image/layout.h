// Where the modules, the boot block and the checksums lie in an image.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_bytes.h"

namespace tolvex {

inline constexpr std::uint32_t kTopBlockSize = 0x20000;       // the top 128 KB
inline constexpr std::uint32_t kChecksumWordPlace = 0x1E054;  // from top_base
inline constexpr std::uint32_t kLogoOptionsPlace = 0x1E05A;   // from top_base
inline constexpr std::uint32_t kNoVgaSlot = 0x1E000;
inline constexpr std::uint32_t kChecksumBlockSize = 0x400;

struct ImageLayout {
  std::uint32_t file_size = 0;
  std::uint32_t top_base = 0;
  bool marker_found = false;
  std::uint32_t marker_window = 0;  // 0 or 1
  std::uint32_t marker_offset = 0;  // image offset of "*BBSS*"
  bool block_flag = false;
  bool banked_image = false;
  std::uint32_t first_module = 0;
  std::uint32_t chain_start = 0;
  std::uint32_t area_end = 0;
  std::uint32_t checksum_page = 0;
  std::uint32_t checksum_block = 0;
  std::uint8_t logo_options = 0;
  // False when nothing may ever be written to this image (no marker, no
  // System BIOS module, a damaged layout); `problem` then says why.
  bool writable = false;
  std::string problem;
  // The problem was found in the image itself (it is not an image of this
  // family), not in where the run may write.
  bool foreign = false;
};

ImageLayout LocateLayout(ImageBytes& image);

// Why the image is none of this family, as the modes that read it say; empty
// for an image of the family.
std::string ForeignReason(const ImageLayout& layout);

// The offset of the checksum byte pair: the last two bytes of the checksum
// page, in a banked image of the last page of its bank.
std::uint64_t ChecksumPairOffset(const ImageLayout& layout);

// The marker record as the layout reads it: from the flags byte 26 bytes
// before "*BBSS*" to the end of the microcode pointer word, 35 bytes after
// it (not included).
inline constexpr std::uint32_t kMarkerRecordBefore = 26;
inline constexpr std::uint32_t kMarkerRecordAfter = 35;

struct MarkerRecordSpan {
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // exclusive
};
// Where the record of a found marker lies (from clamped at the image's start).
MarkerRecordSpan MarkerRecordOf(const ImageLayout& layout);

struct MarkerHit {
  bool found = false;
  std::uint32_t window = 0;
  std::uint32_t offset = 0;  // within the window
};
MarkerHit FindBootBlockMarker(ImageBytes& image, std::uint32_t start);

struct VgaSlot {
  std::uint32_t offset = kNoVgaSlot;  // relative to base; kNoVgaSlot = none
  bool rom_present = false;
};
VgaSlot FindBootBlockVgaSlot(ImageBytes& image, std::uint32_t base, bool test_rom);

}  // namespace tolvex
