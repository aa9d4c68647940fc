#include "modules/picture_payload.h"

#include "modules/convert/logo_form.h"
#include "modules/convert/logo_palette.h"
#include "modules/convert/text_cells.h"
#include "pictures/palette_bmp.h"
#include "pictures/quantise.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kCanvasWidth = 640;
constexpr std::uint32_t kCanvasHeight = 480;

std::string Size(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

Status TooLarge(const Picture& picture, const LogoTarget& target, const std::string& what) {
  return Failure("the picture is " + Size(picture.width, picture.height) + " pixels, " + what +
                 " (the board's logo is " + DescribeTarget(target) +
                 "); --fit scales a picture to the board's logo");
}

}  // namespace

std::string DescribeTarget(const LogoTarget& target) {
  switch (target.form) {
    case LogoTarget::Form::kCells:
      return Size(target.width, target.height) + " pixels in " +
             Size(target.width / kCellWidth, target.height / kCellHeight) + " text cells";
    case LogoTarget::Form::kBitmap16:
      return Size(target.width, target.height) + ", 16 colours";
    case LogoTarget::Form::kBitmap256:
    case LogoTarget::Form::kTaggedBmp:
      break;
  }
  return Size(target.width, target.height) + ", 256 colours";
}

Status CheckPictureFits(const Picture& picture, const LogoTarget& target, BitmapMode mode) {
  if (target.form == LogoTarget::Form::kCells) {
    if (picture.width > kMaxCellColumns * kCellWidth || picture.height > kMaxCellRows * kCellHeight)
      return TooLarge(picture, target,
                      "larger than a text-cell logo can be (" +
                          Size(kMaxCellColumns * kCellWidth, kMaxCellRows * kCellHeight) + ")");
    return Ok();
  }
  // A small 256-colour logo is centred on the screen; one larger in one
  // direction only would have to be cut.
  if (target.form == LogoTarget::Form::kBitmap256 && mode == BitmapMode::kLogo &&
      (picture.width > kCanvasWidth || picture.height > kCanvasHeight) &&
      !(picture.width >= kCanvasWidth && picture.height >= kCanvasHeight))
    return TooLarge(picture, target,
                    "which does not fit the " + Size(kCanvasWidth, kCanvasHeight) + " screen");
  if (picture.width > 0xFFFF || picture.height > 0xFFFF)
    return TooLarge(picture, target, "wider or higher than a logo can be");
  return Ok();
}

std::vector<std::uint8_t> ReducedPaletteBmp(const Picture& picture, const LogoTarget& target,
                                            BitmapMode mode, std::uint8_t options, bool dither) {
  const std::uint32_t size = target.form == LogoTarget::Form::kBitmap16 ? 16 : 256;
  // The tagged form keeps the picture's colour table as it is: nothing is
  // reserved there.
  LogoPalette reserved = EmptyPalette(size);
  if (target.form != LogoTarget::Form::kTaggedBmp)
    ReserveFixedColours(reserved, {mode, options, picture.width, picture.height, {}});
  std::vector<Rgb> palette;
  for (std::uint32_t i = 0; i < size; ++i)
    if (reserved.taken[i])
      palette.push_back({reserved.entries[i][2], reserved.entries[i][1], reserved.entries[i][0]});
  const std::size_t free_entries = size - palette.size();
  for (const Rgb& c : ChooseColours(picture, palette, free_entries)) palette.push_back(c);
  const std::vector<std::uint8_t> indices = MapToPalette(picture, palette, dither);
  // Sixteen entries at most make a 4-bit BMP, which the 256-colour forms
  // would take as a 16-colour picture: widen the table.
  if (size == 256 && palette.size() <= 16) palette.resize(17, palette.back());
  return PaletteBmp(picture.width, picture.height, palette, indices);
}

}  // namespace tolvex
