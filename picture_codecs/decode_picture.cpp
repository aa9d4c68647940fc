// DecodePicture of the native build: the picture libraries' formats and
// every kind of BMP.
#include "pictures/decode_picture.h"

#include "picture_codecs/gif_picture.h"
#include "picture_codecs/jpeg_picture.h"
#include "picture_codecs/png_picture.h"
#include "pictures/bmp_picture.h"

namespace tolvex {

PictureRead DecodePicture(std::span<const std::uint8_t> bytes) {
  if (LooksLikePng(bytes)) return DecodePng(bytes);
  if (LooksLikeJpeg(bytes)) return DecodeJpeg(bytes);
  if (LooksLikeGif(bytes)) return DecodeGif(bytes);
  if (LooksLikeBmp(bytes)) return DecodeBmp(bytes);
  return {{}, Failure("is no picture of a kind known (PNG, JPEG, GIF or BMP)")};
}

bool LooksLikePicture(std::span<const std::uint8_t> bytes) {
  return LooksLikePng(bytes) || LooksLikeJpeg(bytes) || LooksLikeGif(bytes) || LooksLikeBmp(bytes);
}

Status EncodePicturePng(const Picture& picture, std::vector<std::uint8_t>& png) {
  return EncodePng(picture, png);
}

}  // namespace tolvex
