#include "image/image_reader.h"

#include <cstdio>
#include <limits>

namespace tolvex {

std::optional<ImageFile> OpenImageForReading(const std::string& path) {
  ImageFile image;
  image.stream = OpenFile(path.c_str(), "rb");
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

}  // namespace tolvex
