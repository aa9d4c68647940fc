// Any picture file made into the palette BMP or the text cells a logo of
// the image takes: read and decoded, fitted to the board's logo when asked,
// its colours chosen around the form's reserved entries, every pixel put on
// its nearest entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/convert/convert_bitmap.h"
#include "pictures/picture.h"

namespace tolvex {

// What a new logo of a family is made as: the form and size of the image's
// own picture of that family, or the form's default when it has none.
struct LogoTarget {
  enum class Form { kCells, kBitmap16, kBitmap256, kTaggedBmp };
  Form form = Form::kBitmap256;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
  bool own = false;  // the size is that of the image's own picture
};

// How the new picture is made: fitted to the target's size, dithered.
struct PictureChoices {
  bool fit = false;
  bool dither = false;
};

// Ok when the picture can be drawn in the target's form at its own size;
// else why not, with both sizes and the hint --fit.
Status CheckPictureFits(const Picture& picture, const LogoTarget& target, BitmapMode mode);

// The picture in as many colours as the form holds: the entries the form
// reserves (and pixels may use) first, then the chosen ones, as a palette
// BMP of 4 bits (16 colours) or 8 bits.
std::vector<std::uint8_t> ReducedPaletteBmp(const Picture& picture, const LogoTarget& target,
                                            BitmapMode mode, std::uint8_t options, bool dither);

// The target's size and form in words, as "640 x 480, 256 colours".
std::string DescribeTarget(const LogoTarget& target);

}  // namespace tolvex
