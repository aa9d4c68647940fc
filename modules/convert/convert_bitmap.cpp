// BMP (16 or 256 colours) to LogoBitmap. The input is read one row at a
// time, and each row goes to its place in the logo.
#include "modules/convert/convert_bitmap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/status.h"
#include "modules/convert/bitmap_planes.h"
#include "modules/convert/bmp_header.h"
#include "modules/convert/bottom_strip.h"
#include "modules/convert/logo_palette.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kCanvasWidth = 640;
constexpr std::uint32_t kCanvasHeight = 480;
constexpr std::uint32_t kStripMaxPictureHeight = 464;  // taller pictures get no strip
constexpr long kPixelRowsAt = 8;                       // after "ORBM", width, height

bool WriteAt(std::vector<std::uint8_t>& out, std::uint64_t offset,
             std::span<const std::uint8_t> bytes) {
  const std::size_t at = static_cast<std::size_t>(offset);
  if (out.size() < at + bytes.size()) out.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

struct LogoLayout {
  std::uint32_t width = 0;   // canvas
  std::uint32_t height = 0;  // canvas
  std::uint32_t row_bytes = 0;
  bool centred = false;
  std::uint32_t top = 0;   // first canvas row of the picture
  std::uint32_t left = 0;  // first canvas column of the picture
  bool strip = false;
};

// Where the picture goes, or why it cannot be placed.
Status PlanLayout(const BmpInfo& bmp, BitmapMode mode, std::uint8_t options, LogoLayout& layout) {
  const bool wide = bmp.bits_per_pixel == 8;
  layout.width = bmp.width;
  layout.height = bmp.height;
  layout.row_bytes =
      wide ? (bmp.width + 7) / 8 * 8 : 4 * static_cast<std::uint32_t>(PlaneBytes(bmp.width));
  if (mode != BitmapMode::kLogo || !wide) return Ok();
  if (bmp.width >= kCanvasWidth && bmp.height >= kCanvasHeight) return Ok();
  // A small 256-colour logo is centred on the full screen; one that is
  // smaller in one direction only would have to be cut, so it is refused.
  if (bmp.width > kCanvasWidth || bmp.height > kCanvasHeight) {
    char text[120];
    std::snprintf(text, sizeof text, "picture of %u x %u does not fit the %u x %u logo canvas",
                  bmp.width, bmp.height, kCanvasWidth, kCanvasHeight);
    return Failure(text);
  }
  layout = {kCanvasWidth,
            kCanvasHeight,
            kCanvasWidth,
            true,
            (kCanvasHeight - bmp.height) / 2,
            (kCanvasWidth - bmp.width) / 2,
            false};
  layout.strip = !(options & kOptionNoFrameColours) &&
                 (bmp.height <= kStripMaxPictureHeight || bmp.width < kCanvasWidth);
  return Ok();
}

struct Conversion {
  const BmpInfo& bmp;
  const LogoLayout& layout;
  LogoPalette& palette;
  std::span<const std::uint8_t> in;
  std::vector<std::uint8_t>& out;
};

// One canvas row: read (when it holds picture), map, lay out, write.
Status ConvertRow(Conversion& c, std::uint32_t row) {
  std::array<std::uint8_t, kRowBufferSize> input{};
  // Two 16-colour pixels share a stored byte: a row may hold twice as many
  // pixels as the buffer has bytes.
  std::array<std::uint8_t, 2 * kRowBufferSize> indices{};
  std::array<std::uint8_t, kRowBufferSize> output{};
  const BmpInfo& bmp = c.bmp;
  const LogoLayout& layout = c.layout;
  const bool picture_row = !layout.centred || (row >= layout.top && row < layout.top + bmp.height);

  if (picture_row) {
    const std::uint32_t picture_y = layout.centred ? row - layout.top : row;
    const auto stored = StoredRow(c.in, bmp, picture_y);
    if (!stored) return Failure("pixel data could not be read");
    std::copy(stored->begin(), stored->end(), input.begin());
    UnpackRow(bmp, input, indices);
    // An index past a short colour table shows black, as the table's
    // missing entries are.
    for (std::uint32_t x = 0; x < bmp.width; ++x)
      indices[x] = MapColour(c.palette, bmp.colours[indices[x]]);
    if (bmp.bits_per_pixel == 4) {
      PackPlanes(std::span(indices).first(bmp.width), output);
    } else {
      std::copy_n(indices.begin(), bmp.width, output.begin() + layout.left);
    }
  }

  std::span<const std::uint8_t> bytes = std::span(output).first(layout.row_bytes);
  if (layout.strip && row >= layout.height - kStripRows) {
    bytes = std::span(BottomStrip())
                .subspan((row - (layout.height - kStripRows)) * kStripWidth, kStripWidth);
  }
  if (!WriteAt(c.out, kPixelRowsAt + std::uint64_t{row} * layout.row_bytes, bytes))
    return Failure("logo rows could not be written");
  return Ok();
}

struct Outcome {
  unsigned colours = 0;  // 1 or 16 when converted
  Status status;         // a refusal: why; an unsupported depth has its own message
  bool unsupported_depth = false;
  std::uint64_t moved_pixels = 0;
};

Outcome Refused(std::string problem) { return {0, Failure(std::move(problem)), false, 0}; }

Outcome Convert(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, BitmapMode mode,
                std::uint8_t options, std::string_view signature) {
  const BmpReadResult read = ReadBmpBytes(in);
  if (read.check == BmpCheck::kUnsupportedDepth) return {0, Failure(), true, 0};
  if (read.check == BmpCheck::kMalformed) return Refused(read.problem);
  const BmpInfo& bmp = read.info;

  LogoLayout layout;
  if (Status placed = PlanLayout(bmp, mode, options, layout); !placed) return {0, placed, false, 0};

  const std::uint8_t header[8] = {
      static_cast<std::uint8_t>(signature[0]),  static_cast<std::uint8_t>(signature[1]),
      static_cast<std::uint8_t>(signature[2]),  static_cast<std::uint8_t>(signature[3]),
      static_cast<std::uint8_t>(layout.width),  static_cast<std::uint8_t>(layout.width >> 8),
      static_cast<std::uint8_t>(layout.height), static_cast<std::uint8_t>(layout.height >> 8)};
  if (!WriteAt(out, 0, header)) return Refused("logo header could not be written");

  LogoPalette palette = EmptyPalette(bmp.bits_per_pixel == 8 ? 256 : 16);
  ReserveFixedColours(palette, {mode, options, bmp.width, bmp.height,
                                std::span(bmp.colours).first(bmp.colour_count)});

  Conversion conversion{bmp, layout, palette, in, out};
  // Colours take their entries in the order of the rows from the bottom of
  // the picture up, however the rows are stored.
  for (std::uint32_t row = layout.height; row-- > 0;) {
    if (Status converted = ConvertRow(conversion, row); !converted) return {0, converted, false, 0};
  }

  std::vector<std::uint8_t> block(PaletteBlockSize(palette.size));
  WritePaletteBlock(palette, block);
  if (!WriteAt(out, kPixelRowsAt + std::uint64_t{layout.row_bytes} * layout.height, block))
    return Refused("logo palette could not be written");
  return {palette.size == 16 ? 1u : 16u, Ok(), false, palette.moved_pixels};
}

}  // namespace

std::optional<unsigned> ConvertBitmap(std::span<const std::uint8_t> bmp, const std::string& name,
                                      std::vector<std::uint8_t>& logo, BitmapMode mode,
                                      std::uint8_t options, std::string_view signature) {
  if (!ValidLogoSignature(signature)) signature = kDefaultLogoSignature;
  std::vector<std::uint8_t> out;
  Outcome outcome = Convert(bmp, out, mode, options, signature);
  if (outcome.unsupported_depth) {
    ConsoleWrite(kUnsupportedDepthMessage);
    return std::nullopt;
  }
  if (!outcome.status) {
    ConsolePrintf(" !! BMP %s !!\n", outcome.status.reason.c_str());
    return std::nullopt;
  }
  logo = std::move(out);
  if (outcome.moved_pixels != 0)
    ConsolePrintf(
        "Notice: %s has more colours than the logo's palette has free entries; %llu pixels took"
        " the nearest colour it holds\n",
        name.c_str(), static_cast<unsigned long long>(outcome.moved_pixels));
  return outcome.colours;
}

std::uint16_t BmpBitsPerPixel(std::span<const std::uint8_t> bmp) {
  const BmpReadResult read = ReadBmpBytes(bmp);
  return read.check == BmpCheck::kMalformed ? 0 : read.info.bits_per_pixel;
}

}  // namespace tolvex
