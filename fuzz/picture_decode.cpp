// Picture files (PNG, JPEG, GIF, every kind of BMP) on arbitrary bytes, and
// what the logo conversion does with a picture decoded: a picture accepted
// has the pixels its size calls for and indices that name its palette; a
// small one fitted, given a palette and mapped gives indices of that
// palette.
#include <cstdint>
#include <span>

#include "fuzz/support/fatal.h"
#include "pictures/decode_picture.h"
#include "pictures/fit.h"
#include "pictures/quantise.h"

namespace {

constexpr std::uint64_t kConvertedPixels = 1 << 16;  // larger ones are only decoded

void Check(bool ok, int line) {
  if (!ok) tolvex::fuzz::Fault("check at %s:%d", __FILE__, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::PictureRead read = tolvex::DecodePicture(std::span(data, size));
  if (!read.status) return 0;
  const tolvex::Picture& p = read.picture;
  Check(p.pixels.size() == std::uint64_t{p.width} * p.height, __LINE__);
  Check(p.indices.empty() || p.indices.size() == p.pixels.size(), __LINE__);
  for (std::size_t i = 0; i < p.indices.size(); ++i)
    Check(p.indices[i] < p.palette.size() && p.palette[p.indices[i]] == p.pixels[i], __LINE__);
  if (p.pixels.size() > kConvertedPixels) return 0;
  const tolvex::Picture fitted = tolvex::FitPicture(p, 24, 14);
  Check(fitted.pixels.size() == 24 * 14, __LINE__);
  const tolvex::Rgb fixed[] = {{0, 0, 0}, {255, 255, 255}};
  std::vector<tolvex::Rgb> palette(std::begin(fixed), std::end(fixed));
  for (const tolvex::Rgb& c : tolvex::ChooseColours(fitted, fixed, 14)) palette.push_back(c);
  Check(palette.size() <= 16, __LINE__);
  for (bool dither : {false, true})
    for (std::uint8_t index : tolvex::MapToPalette(fitted, palette, dither))
      Check(index < palette.size(), __LINE__);
  return 0;
}
