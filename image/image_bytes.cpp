#include "image/image_bytes.h"

#include <algorithm>
#include <limits>

namespace tolvex {

ImageBytes ImageInMemory(std::vector<std::uint8_t> bytes, std::string name) {
  ImageBytes image;
  image.name = std::move(name);
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) bytes.clear();
  image.bytes = std::move(bytes);
  image.size = static_cast<std::uint32_t>(image.bytes.size());
  return image;
}

std::span<const std::uint8_t> ViewAt(const ImageBytes& image, std::uint64_t offset,
                                     std::uint64_t n) {
  if (offset > image.bytes.size() || n > image.bytes.size() - offset) return {};
  return std::span<const std::uint8_t>(image.bytes)
      .subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

std::size_t ReadAt(const ImageBytes& image, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  if (offset < image.size) {
    got = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), image.size - offset));
    std::copy_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, out.begin());
  }
  // Whatever lies past the end is erased flash, never stale buffer contents.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0xFF});
  return got;
}

Status WriteAt(ImageBytes& image, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // A write never grows the image: every place an operation owns lies inside it.
  if (offset <= image.size && bytes.size() <= image.size - offset) {
    std::copy(bytes.begin(), bytes.end(),
              image.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return Ok();
  }
  image.write_failed = true;
  return Failure("Can't write " + image.name);
}

Status FlushImage(const ImageBytes& image) {
  if (image.write_failed) return Failure("Can't write " + image.name);
  return Ok();
}

}  // namespace tolvex
