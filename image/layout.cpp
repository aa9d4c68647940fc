// Measuring an opened image once per run: where the chain, the area end and
// the checksums lie, and whether the image may be written at all.
#include "image/layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "image/chain.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr std::uint32_t kNoMarkerAreaEnd = 0xB000;
constexpr std::uint32_t kLargeImageWindows = 4;  // more 64 KB windows than this: a large image
// Marker record fields, from the first byte of "*BBSS*".
constexpr std::uint32_t kFlagsBefore = 26;
constexpr std::uint32_t kPageWordAt = 8;
constexpr std::uint32_t kAreaEndWordAt = 12;
constexpr std::uint32_t kBlockWordAt = 18;
constexpr std::uint8_t kBlockFlagBit = 0x02;
constexpr std::uint16_t kPageBits = 0xF000;
constexpr std::uint16_t kBankBits = 0x000F;
constexpr std::uint32_t kPageSize = 0x1000;
constexpr std::uint32_t kLhScanFirst = 2;
constexpr std::uint32_t kLhScanEnd = 0xFFFD;

std::uint8_t ByteAt(ImageBytes& image, std::uint64_t offset) {
  std::uint8_t b = 0xFF;
  ReadAt(image, offset, std::span<std::uint8_t>(&b, 1));
  return b;
}

std::uint16_t WordAt(ImageBytes& image, std::uint64_t offset) {
  std::array<std::uint8_t, 2> w{};
  ReadAt(image, offset, w);
  return LoadLe16(w, 0);
}

bool IsLh(const std::uint8_t* p) {
  return p[0] == '-' && std::tolower(p[1]) == 'l' && std::tolower(p[2]) == 'h';
}

// The first "-LH" (any case) of the 64 KB windows from offset 0, as the
// offset of its header; windows do not overlap.
std::optional<std::uint32_t> ScanForFirstModule(ImageBytes& image) {
  std::vector<std::uint8_t> copy;
  for (std::uint64_t base = 0; base < image.size; base += kWindowSize) {
    // A window inside the image is searched where it lies.
    std::span<const std::uint8_t> window = ViewAt(image, base, kWindowSize);
    if (window.size() != kWindowSize) {
      copy.resize(kWindowSize);
      ReadAt(image, base, copy);
      window = copy;
    }
    // From one '-' to the next (a test at every byte is slow under the fuzz builds).
    const std::uint8_t* const first = window.data() + kLhScanFirst;
    const std::uint8_t* const end = window.data() + kLhScanEnd;
    for (const std::uint8_t* p = first; p < end; ++p) {
      p = static_cast<const std::uint8_t*>(std::memchr(p, '-', static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      if (IsLh(p)) return static_cast<std::uint32_t>(base + (p - window.data()) - kLhScanFirst);
    }
  }
  return std::nullopt;
}

void MarkDamaged(ImageLayout& layout, std::string problem) {
  if (!layout.writable && !layout.problem.empty()) return;  // keep the first reason
  layout.writable = false;
  layout.foreign = true;
  layout.problem = std::move(problem);
}

void ReadMarkerRecord(ImageBytes& image, ImageLayout& layout, const MarkerHit& hit, bool large) {
  const std::uint32_t window_base = layout.top_base + hit.window * kWindowSize;
  const std::uint32_t m = window_base + hit.offset;
  layout.marker_found = true;
  layout.marker_window = hit.window;
  layout.marker_offset = m;
  layout.block_flag = m >= kFlagsBefore && (ByteAt(image, m - kFlagsBefore) & kBlockFlagBit) != 0;
  const std::uint16_t page_word = WordAt(image, std::uint64_t{m} + kPageWordAt);
  const std::uint16_t area_end_word = WordAt(image, std::uint64_t{m} + kAreaEndWordAt);
  const std::uint16_t block_word = WordAt(image, std::uint64_t{m} + kBlockWordAt);
  const std::uint32_t bank = page_word & kBankBits;
  // A bank whose page would lie before the start of the file is no bank.
  layout.banked_image = large && bank != 0 && (16 - bank) * kWindowSize <= layout.file_size;
  if (layout.banked_image)
    layout.checksum_page = layout.file_size - (16 - bank) * kWindowSize + (page_word & kPageBits);
  else
    layout.checksum_page = window_base + (page_word & kPageBits);
  layout.area_end = window_base + (area_end_word & kPageBits);
  // The block word names a page of the marker's window, banked or not.
  layout.checksum_block = window_base + (block_word & kPageBits);
}

void CheckPlaces(ImageLayout& layout) {
  const std::uint64_t size = layout.file_size;
  std::uint64_t pair_page = layout.checksum_page;
  if (layout.banked_image) pair_page |= kPageBits;
  if (pair_page + kPageSize > size) MarkDamaged(layout, "the checksum page lies outside the image");
  if (std::uint64_t{layout.checksum_block} + kChecksumBlockSize > size)
    MarkDamaged(layout, "the checksum block lies outside the image");
  if (layout.area_end > size) MarkDamaged(layout, "the compressed area ends outside the image");
  if (layout.area_end == 0 || layout.chain_start > layout.area_end)
    MarkDamaged(layout, "the module chain begins beyond the end of the compressed area");
  if (layout.first_module >= size) MarkDamaged(layout, "no System BIOS module found");
  // The checksum word and the block lie at even offsets and the word sum
  // counts pairs from the first module: from an odd one no word balances it.
  if (layout.first_module % 2 != 0)
    MarkDamaged(layout,
                "the first module begins at an odd offset, where no checksum word balances");
}

}  // namespace

MarkerRecordSpan MarkerRecordOf(const ImageLayout& layout) {
  const std::uint64_t marker = layout.marker_offset;
  return {marker >= kMarkerRecordBefore ? marker - kMarkerRecordBefore : 0,
          marker + kMarkerRecordAfter};
}

std::uint64_t ChecksumPairOffset(const ImageLayout& layout) {
  constexpr std::uint32_t kPairInPage = 0xFFE;
  constexpr std::uint32_t kBankLastPage = 0xF000;
  std::uint64_t page = layout.checksum_page;
  if (layout.banked_image) page |= kBankLastPage;
  return page + kPairInPage;
}

ImageLayout LocateLayout(ImageBytes& image) {
  ImageLayout layout;
  layout.file_size = image.size;
  layout.writable = true;
  if (image.size < kTopBlockSize) MarkDamaged(layout, "the image is smaller than 128 KB");
  layout.top_base = image.size >= kTopBlockSize ? image.size - kTopBlockSize : 0;
  layout.logo_options = ByteAt(image, std::uint64_t{layout.top_base} + kLogoOptionsPlace);
  const bool large = image.size / kWindowSize > kLargeImageWindows;

  const MarkerHit hit = FindBootBlockMarker(image, layout.top_base);
  if (hit.found) {
    ReadMarkerRecord(image, layout, hit, large);
  } else {
    layout.area_end = kNoMarkerAreaEnd;
    MarkDamaged(layout, "no boot-block marker \"*BBSS*\" found");
  }

  if (large) {
    const auto first = ScanForFirstModule(image);
    if (!first) {
      MarkDamaged(layout, "no module header \"-lh\" found in the image");
      return layout;
    }
    layout.first_module = *first;
    const ChainEntry bios = ReadChainEntry(image, layout.first_module);
    const std::uint64_t chain =
        std::uint64_t{layout.first_module} + SystemBiosExtent(bios.packed_size, bios.header_size);
    layout.chain_start = static_cast<std::uint32_t>(std::min<std::uint64_t>(chain, 0xFFFFFFFFu));
  } else {
    layout.first_module = 0;
    const ChainEntry bios = ReadChainEntry(image, 0);
    if (bios.module_id == kSystemBiosModuleId) {
      layout.chain_start = SystemBiosExtent(bios.packed_size, bios.header_size);
    } else {
      layout.chain_start = 0;
      layout.area_end = layout.top_base;
    }
  }
  if (layout.marker_found) CheckPlaces(layout);
  return layout;
}

std::string ForeignReason(const ImageLayout& layout) {
  if (!layout.foreign) return {};
  return layout.problem.empty() ? "not an image of this family" : layout.problem;
}

}  // namespace tolvex
