#include "picture_codecs/png_picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace tolvex {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct ImageFree {
  png_image* image;
  ~ImageFree() { png_image_free(image); }
};

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

PictureRead DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const ImageFree release{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return {{}, Failure(std::string("PNG ") + image.message)};
  if (Status size = CheckPictureSize(image.width, image.height); !size) return {{}, size};
  // Read with alpha and laid on black here, in the file's own colour
  // values, as picture editors flatten a picture.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return {{}, Failure(std::string("PNG ") + image.message)};
  PictureRead read;
  read.picture = BlankPicture(image.width, image.height);
  for (std::size_t i = 0; i < read.picture.pixels.size(); ++i) {
    const std::uint8_t* p = rgba.data() + 4 * i;
    for (std::size_t c = 0; c < 3; ++c)
      read.picture.pixels[i][c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
  }
  return read;
}

Status EncodePng(const Picture& picture, std::vector<std::uint8_t>& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, picture.pixels.data(), 0, nullptr))
    return Failure(std::string("PNG ") + image.message);
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    return Failure(std::string("PNG ") + image.message);
  out.resize(size);
  return Ok();
}

}  // namespace tolvex
