// How a fuzz input becomes an image: byte for byte from offset 0, erased
// flash (0xFF) after it, the size the smallest image size that holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace tolvex::fuzz {

inline constexpr std::array<std::size_t, 4> kImageSizes = {0x20000, 0x40000, 0x80000, 0x100000};

inline std::size_t ImageSizeFor(std::size_t input_size) {
  for (std::size_t s : kImageSizes)
    if (input_size <= s) return s;
  return kImageSizes.back();
}

// Bytes past the largest size are not part of the image.
inline void ImageFromInput(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& image) {
  const std::size_t size = ImageSizeFor(input.size());
  const std::size_t n = std::min(input.size(), size);
  image.resize(size);
  // The library calls: element loops, instrumented as the fuzz build is,
  // cost a twentieth of an input on a 256 KB image.
  if (n != 0) std::memcpy(image.data(), input.data(), n);
  std::memset(image.data() + n, 0xFF, size - n);
}

inline std::vector<std::uint8_t> ImageFromInput(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> image;
  ImageFromInput(input, image);
  return image;
}

// True when image is still what ImageFromInput made of input.
inline bool StillImageOf(std::span<const std::uint8_t> input,
                         const std::vector<std::uint8_t>& image) {
  const std::size_t n = std::min(input.size(), image.size());
  return std::equal(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n), image.begin()) &&
         std::all_of(image.begin() + static_cast<std::ptrdiff_t>(n), image.end(),
                     [](std::uint8_t b) { return b == 0xFF; });
}

// The image in memory, as the tool holds one, made of a copy of the buffer.
inline ImageFile MemoryImage(const std::vector<std::uint8_t>& bytes, const char* name) {
  return ImageInMemory(bytes, name);
}

// The same into an image kept from input to input: its buffer is reused (a
// fresh megabyte per input costs its page faults).
inline void MemoryImageInto(const std::vector<std::uint8_t>& bytes, const char* name,
                            ImageFile& image) {
  image.bytes = bytes;
  image.name = name;
  image.size = static_cast<std::uint32_t>(image.bytes.size());
  image.write_failed = false;
}

}  // namespace tolvex::fuzz
