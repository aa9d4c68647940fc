/*
 * Holds the size limit for pictures and makes the black canvas that decoders and scaling fill.
 */
#include "pictures/picture.h"

namespace tolvex {

Status CheckPictureSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0)
    return Failure("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels holds nothing");
  // Each side is tested before the product, which therefore stays within 2 to the power of 52 and
  // cannot wrap. Exactly 8192 x 8192 still passes.
  if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels)
    return Failure("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is larger than the " + std::to_string(kMaxPicturePixels >> 20) +
                   " megapixels taken");
  return Ok();
}

Picture BlankPicture(std::uint32_t width, std::uint32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(std::size_t{width} * height, Rgb{0, 0, 0});
  return picture;
}

}  // namespace tolvex
