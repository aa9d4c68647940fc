/*
 * Paints small pictures one pixel at a time and packs them as BMP files. MakeFlatArt asks one
 * painter for the colour at each pixel's centre and gathers the rounded bytes from the top row
 * down; Bmp24 then turns them into the file's row and channel order. A painter starts from a
 * background and lays shapes over it, so a later shape covers an earlier one. Soft edges come from
 * a signed distance, negative inside the shape, that Cover turns into a blend weight for Mix.
 */
#include "tests/support/flat_art.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvex::test {
namespace {

using Colour = std::array<double, 3>;

// Clamping t keeps each channel between a and b, so the later cast to a byte cannot overflow.
Colour Mix(const Colour& a, const Colour& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// How much of a pixel lies inside an edge at signed distance d (pixels).
double Cover(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

Colour Badge(double x, double y, double w, double h) {
  Colour c{20, 30, 90};
  const double r = std::hypot(x - w * 0.35, y - h * 0.5) - h * 0.35;
  c = Mix(c, {235, 180, 30}, Cover(r));
  // The larger of the two axis distances is negative only inside the box: at 200 x 120, within 36
  // pixels across and 9.6 down of (144, 60).
  const double bar = std::max(std::abs(x - w * 0.72) - w * 0.18, std::abs(y - h * 0.5) - h * 0.08);
  c = Mix(c, {250, 250, 250}, Cover(bar));
  return c;
}

Colour Bands(double x, double y, double w, double h) {
  static const Colour kBands[] = {{200, 30, 30}, {240, 140, 20}, {240, 220, 40},
                                  {40, 160, 60}, {30, 80, 200},  {120, 40, 160}};
  const int band = std::min(5, static_cast<int>(y / h * 6));
  Colour c = kBands[band];
  const double wedge = (x - w * 0.4) * 0.6 - (y - h * 0.1);
  // Dividing by the gradient's length makes the value a distance in pixels, so the edge blends
  // over about one pixel; the minus sign makes the wedge's positive side the inside.
  c = Mix(c, {250, 245, 235}, Cover(-wedge / std::hypot(0.6, 1.0)));
  return c;
}

Colour Banner(double x, double y, double w, double h) {
  Colour c = Mix({120, 170, 230}, {230, 240, 250}, y / h);
  // The circle's centre lies below the picture, so only its cap shows, from 0.65 of the height
  // down.
  const double hill = std::hypot(x - w * 0.6, y - h * 1.6) - h * 0.95;
  c = Mix(c, {60, 150, 60}, Cover(hill));
  // Block letters: three bars and a frame.
  for (int i = 0; i < 3; ++i) {
    const double bx = w * (0.12 + 0.14 * i);
    const bool inside = x >= bx && x < bx + w * 0.08 && y >= h * 0.2 && y < h * 0.6;
    if (inside) c = {15, 15, 15};
  }
  return c;
}

}  // namespace

std::vector<std::uint8_t> Bmp24(std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint8_t>& rgb) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 201 gives 603 bytes, stored as 604.
  const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(54 + std::size_t{stride} * height, 0);
  auto le32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, static_cast<std::uint32_t>(b.size()));
  le32(10, 54);
  le32(14, 40);
  le32(18, width);
  // A positive height declares bottom-up rows, which the row flip below must match.
  le32(22, height);
  b[26] = 1;
  b[28] = 24;
  le32(34, stride * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t from = (std::size_t{y} * width + x) * 3;
      const std::size_t to = 54 + std::size_t{height - 1 - y} * stride + 3 * x;
      b[to] = rgb[from + 2];
      b[to + 1] = rgb[from + 1];
      b[to + 2] = rgb[from];
    }
  return b;
}

FlatArt MakeFlatArt(int which, std::uint32_t width, std::uint32_t height) {
  static const char* kNames[] = {"badge", "bands", "banner"};
  std::vector<std::uint8_t> rgb;
  const double w = width, h = height;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const Colour c = which == 0   ? Badge(px, py, w, h)
                       : which == 1 ? Bands(px, py, w, h)
                                    : Banner(px, py, w, h);
      for (double v : c) rgb.push_back(static_cast<std::uint8_t>(std::lround(v)));
    }
  return {kNames[which % kFlatArtCount], Bmp24(width, height, rgb)};
}

}  // namespace tolvex::test
