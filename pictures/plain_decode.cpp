// DecodePicture for a build without the picture libraries: BMPs only.
#include "pictures/bmp_picture.h"
#include "pictures/decode_picture.h"

namespace tolvex {

PictureRead DecodePicture(std::span<const std::uint8_t> bytes) {
  if (LooksLikeBmp(bytes)) return DecodeBmp(bytes);
  return {{}, Failure("is no BMP, the one kind of picture this build reads")};
}

bool LooksLikePicture(std::span<const std::uint8_t> bytes) { return LooksLikeBmp(bytes); }

Status EncodePicturePng(const Picture&, std::vector<std::uint8_t>&) {
  return Failure("this build writes no PNG files");
}

}  // namespace tolvex
