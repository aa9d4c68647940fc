// How a fuzz input becomes an image: byte for byte from offset 0, erased
// flash (0xFF) after it, the size the smallest image size that holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "image/image_file.h"

namespace tolvex::fuzz {

inline constexpr std::array<std::size_t, 4> kImageSizes = {0x20000, 0x40000, 0x80000, 0x100000};

// Bytes past the largest size are not part of the image.
inline std::vector<std::uint8_t> ImageFromInput(std::span<const std::uint8_t> input) {
  std::size_t size = kImageSizes.back();
  for (std::size_t s : kImageSizes) {
    if (input.size() <= s) {
      size = s;
      break;
    }
  }
  std::vector<std::uint8_t> image(size, 0xFF);
  std::copy_n(input.begin(), std::min(input.size(), size), image.begin());
  return image;
}

// The image as an open ImageFile on the buffer itself: reads and writes go
// to memory. The buffer must outlive the file.
inline ImageFile MemoryImage(std::vector<std::uint8_t>& bytes, const char* name) {
  ImageFile image;
  image.stream.reset(fmemopen(bytes.data(), bytes.size(), "r+b"));
  image.name = name;
  image.size = static_cast<std::uint32_t>(bytes.size());
  return image;
}

}  // namespace tolvex::fuzz
