/*
 * Brings a picture to a given size without distorting it. FitPicture finds the largest inner size
 * of the same proportions, has Scale resample to it, and copies the result into the middle of a
 * canvas filled with BorderColour. Scale works one axis at a time with weights from AxisWeights,
 * so shrinking and enlarging differ only in how those weights are made.
 */
#include "pictures/fit.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tolvex {
namespace {

using Weights = std::vector<std::vector<std::pair<std::uint32_t, double>>>;

// For every output position along one side, the source positions it takes
// and their weights (summing to 1).
Weights AxisWeights(std::uint32_t from, std::uint32_t to) {
  Weights weights(to);
  const double scale = static_cast<double>(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    // From 3 to 2 the scale is 1.5: output 0 takes 2/3 of source 0 and 1/3 of source 1. An equal
    // size also comes this way and gives each position its own source with weight 1.
    if (scale >= 1) {
      // Area average: the source span [i * scale, (i + 1) * scale).
      const double start = i * scale, end = (i + 1) * scale;
      for (auto s = static_cast<std::uint32_t>(start); s < from && s < end; ++s) {
        const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
        if (cover > 0) weights[i].push_back({s, cover / scale});
      }
    } else {
      // Lines up pixel centres, not edges. From 2 to 4, output 1 has its centre at 1.5 * 0.5 - 0.5
      // = 0.25 and so takes 0.75 of source 0 and 0.25 of source 1.
      const double centre = (i + 0.5) * scale - 0.5;
      const double base = std::floor(centre);
      const double t = centre - base;
      // At the edges a neighbour may fall outside; clamping names the edge pixel twice, and the
      // two weights still sum to 1.
      const auto clamp = [from](double s) {
        return static_cast<std::uint32_t>(std::clamp<double>(s, 0, from - 1));
      };
      weights[i].push_back({clamp(base), 1 - t});
      weights[i].push_back({clamp(base + 1), t});
    }
  }
  return weights;
}

// The sums stay in double between the two passes and are rounded once at the end, so the first
// pass adds no rounding error of its own.
Picture Scale(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  const Weights across = AxisWeights(picture.width, width);
  const Weights down = AxisWeights(picture.height, height);
  // Rows first, into a picture of the new width and the old height.
  std::vector<std::array<double, 3>> middle(std::size_t{width} * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::array<double, 3> sum{};
      for (const auto& [s, w] : across[x])
        for (std::size_t c = 0; c < 3; ++c)
          sum[c] += w * picture.pixels[std::size_t{y} * picture.width + s][c];
      middle[std::size_t{y} * width + x] = sum;
    }
  Picture scaled = BlankPicture(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::array<double, 3> sum{};
      for (const auto& [s, w] : down[y])
        for (std::size_t c = 0; c < 3; ++c) sum[c] += w * middle[std::size_t{s} * width + x][c];
      Rgb& out = scaled.pixels[std::size_t{y} * width + x];
      for (std::size_t c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0l, 255l));
    }
  return scaled;
}

}  // namespace

Rgb BorderColour(const Picture& picture) {
  std::map<Rgb, std::pair<std::size_t, std::size_t>> counts;  // count, first met
  std::size_t order = 0;
  auto count = [&](std::uint32_t x, std::uint32_t y) {
    // The order number rises with every call, even for a colour already known, but it is stored
    // only at the first meeting. Gaps do no harm, since the numbers are only compared.
    auto [it, fresh] = counts.try_emplace(picture.pixels[std::size_t{y} * picture.width + x],
                                          std::pair<std::size_t, std::size_t>{0, order++});
    ++it->second.first;
  };
  // The corners belong to both loops and so count twice.
  for (std::uint32_t x = 0; x < picture.width; ++x) {
    count(x, 0);
    count(x, picture.height - 1);
  }
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    count(0, y);
    count(picture.width - 1, y);
  }
  Rgb best{0, 0, 0};
  std::pair<std::size_t, std::size_t> best_count{0, 0};
  // The map runs in order of colour, so equal counts need the stored order to let the first met
  // win.
  for (const auto& [colour, c] : counts)
    if (c.first > best_count.first ||
        (c.first == best_count.first && c.second < best_count.second)) {
      best = colour;
      best_count = c;
    }
  return best;
}

Picture FitPicture(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return picture;
  // The smaller ratio makes both sides fit: 200 x 100 into 100 x 100 gives 0.5, an inner size of
  // 100 x 50 and a top margin of 25.
  const double scale = std::min(static_cast<double>(width) / picture.width,
                                static_cast<double>(height) / picture.height);
  // Rounding could give 0 for a very narrow picture; at least one pixel is kept, and never more
  // than the canvas holds.
  const auto inner_w = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::lround(picture.width * scale)), 1, width);
  const auto inner_h = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::lround(picture.height * scale)), 1, height);
  const Picture scaled = Scale(picture, inner_w, inner_h);
  Picture fitted = BlankPicture(width, height);
  std::fill(fitted.pixels.begin(), fitted.pixels.end(), BorderColour(picture));
  const std::uint32_t left = (width - inner_w) / 2, top = (height - inner_h) / 2;
  for (std::uint32_t y = 0; y < inner_h; ++y)
    std::copy_n(
        scaled.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * inner_w), inner_w,
        fitted.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{top + y} * width + left));
  return fitted;
}

}  // namespace tolvex
