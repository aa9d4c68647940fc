#include "image/image_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tolvex {
namespace {

bool SeekTo(ImageFile& image, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(image.stream.get(), static_cast<long>(offset), SEEK_SET) == 0;
}

std::optional<ImageFile> OpenImageAs(const std::string& path, const char* mode) {
  ImageFile image;
  image.stream = OpenFile(path.c_str(), mode);
  if (!image.stream) return std::nullopt;
  if (std::fseek(image.stream.get(), 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(image.stream.get());
  // Offsets in an image are 32-bit; a larger file is no image of this family.
  if (end < 0 || static_cast<unsigned long>(end) > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  image.size = static_cast<std::uint32_t>(end);
  image.name = path;
  return image;
}

}  // namespace

std::optional<ImageFile> OpenImage(const std::string& path) { return OpenImageAs(path, "r+b"); }

std::optional<ImageFile> OpenImageForReading(const std::string& path) {
  return OpenImageAs(path, "rb");
}

std::size_t ReadAt(ImageFile& image, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  if (image.stream && offset < image.size && SeekTo(image, offset)) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), image.size - offset));
    got = std::fread(out.data(), 1, want, image.stream.get());
  }
  // Whatever was not read is erased flash, never stale buffer contents.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0xFF});
  return got;
}

Status WriteAt(ImageFile& image, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // A write never grows the image: every place an operation owns lies inside it.
  const bool inside = image.stream && offset <= image.size && bytes.size() <= image.size - offset;
  if (inside && SeekTo(image, offset) &&
      std::fwrite(bytes.data(), 1, bytes.size(), image.stream.get()) == bytes.size())
    return Ok();
  image.write_failed = true;
  return Failure("Can't write " + image.name);
}

Status FlushImage(ImageFile& image) {
  if (!image.stream || std::fflush(image.stream.get()) != 0) image.write_failed = true;
  if (image.write_failed) return Failure("Can't write " + image.name);
  return Ok();
}

}  // namespace tolvex
