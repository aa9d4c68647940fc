// The two searches of the boot area: the marker record and the VGA slot.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/layout.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr char kMarker[] = "*BBSS*";
constexpr std::size_t kMarkerLength = 6;
constexpr char kVgaMarker[] = "BtBkVgaRom";
constexpr std::size_t kVgaMarkerLength = 10;
constexpr std::uint32_t kParagraph = 16;

// Jumps from one '*' to the next: a byte-by-byte compare at every offset
// costs the fuzz builds most of their time.
bool FindInWindow(std::span<const std::uint8_t> window, std::uint32_t& offset) {
  const std::uint8_t* const begin = window.data();
  const std::uint8_t* const last = begin + (kWindowSize - kMarkerLength);  // first offset not tried
  for (const std::uint8_t* p = begin; p < last; ++p) {
    p = static_cast<const std::uint8_t*>(
        std::memchr(p, kMarker[0], static_cast<std::size_t>(last - p)));
    if (p == nullptr) return false;
    // The second byte first: a whole compare at every '*' costs the fuzz
    // builds more than the search itself.
    if (p[1] == kMarker[1] && std::memcmp(p, kMarker, kMarkerLength) == 0) {
      offset = static_cast<std::uint32_t>(p - begin);
      return true;
    }
  }
  return false;
}

}  // namespace

MarkerHit FindBootBlockMarker(ImageBytes& image, std::uint32_t start) {
  std::vector<std::uint8_t> copy;
  for (std::uint32_t w = 0; w < 2; ++w) {
    const std::uint64_t at = std::uint64_t{start} + w * kWindowSize;
    // A window inside the image is searched where it lies.
    std::span<const std::uint8_t> window = ViewAt(image, at, kWindowSize);
    if (window.size() != kWindowSize) {
      copy.resize(kWindowSize);
      ReadAt(image, at, copy);
      window = copy;
    }
    MarkerHit hit;
    if (FindInWindow(window, hit.offset)) {
      hit.found = true;
      hit.window = w;
      return hit;
    }
  }
  return {};
}

VgaSlot FindBootBlockVgaSlot(ImageBytes& image, std::uint32_t base, bool test_rom) {
  // One read of the paragraphs 0 .. 0x1E000 and the one after the last examined.
  std::vector<std::uint8_t> area(kNoVgaSlot + 2 * kParagraph);
  ReadAt(image, base, area);
  VgaSlot slot;
  std::uint32_t q = 0;
  for (;; q += kParagraph) {
    if (area[q] == kVgaMarker[0] &&
        std::memcmp(area.data() + q, kVgaMarker, kVgaMarkerLength) == 0) {
      slot.offset = q + kParagraph;
      break;
    }
    if (q == kNoVgaSlot) break;
  }
  // A marker paragraph at 1E000h itself leaves no room below 1E000h: no slot.
  if (slot.offset > kNoVgaSlot) slot.offset = kNoVgaSlot;
  // The ROM test reads the paragraph after the last one examined, whether or
  // not a marker was found there: the listing's notice depends on it alone.
  if (test_rom) {
    const std::uint32_t next = q + kParagraph;
    slot.rom_present = area[next] == 0x55 && area[next + 1] == 0xAA;
  }
  return slot;
}

}  // namespace tolvex
