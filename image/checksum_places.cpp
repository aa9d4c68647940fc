#include "image/checksum_places.h"

#include "image/checksums.h"

namespace tolvex {
namespace {

ChecksumPlace Read(ImageFile& image, const char* name, std::uint32_t offset, std::uint32_t size) {
  ChecksumPlace place{name, offset, std::vector<std::uint8_t>(size)};
  ReadAt(image, offset, place.bytes);
  return place;
}

}  // namespace

std::vector<ChecksumPlace> ReadChecksumPlaces(ImageFile& image, const ImageLayout& layout) {
  std::vector<ChecksumPlace> places;
  if (!layout.writable) return places;
  places.push_back(
      Read(image, "checksum byte pair", static_cast<std::uint32_t>(ChecksumPairOffset(layout)), 2));
  switch (ChecksumTargetOf(image, layout)) {
    case ChecksumTarget::kTagged:
      break;
    case ChecksumTarget::kBlock:
      places.push_back(Read(image, "checksum block", layout.checksum_block, kChecksumBlockSize));
      break;
    case ChecksumTarget::kWord:
      places.push_back(Read(image, "checksum word", layout.top_base + kChecksumWordPlace, 2));
      break;
  }
  return places;
}

}  // namespace tolvex
