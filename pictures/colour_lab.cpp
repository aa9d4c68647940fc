/*
 * Converts between 8-bit sRGB and CIELAB and measures how far two colours differ. ToLab goes from
 * encoded bytes through linear light and XYZ to Lab, and FromLab takes the same steps backwards,
 * with Encode as the counterpart of LinearTable. MeanDeltaE2000 sends each pair of pixels through
 * ToLab and averages the DeltaE2000 results.
 */
#include "pictures/colour_lab.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvex {
namespace {

constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

// Built once, on the first call, so that converting a pixel costs three lookups and not three
// calls of std::pow.
const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

double LabF(double t) {
  // Below the cube of d a straight line replaces the cube root, whose slope grows without bound
  // near 0. The two meet at the threshold: 2/29 + 4/29 = 6/29. LabFInverse switches at that same
  // point.
  constexpr double d = 6.0 / 29.0;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

double LabFInverse(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

std::uint8_t Encode(double linear) {
  // Lab can describe colours outside sRGB, which arrive here below 0 or above 1. Clamping keeps
  // the result within a byte.
  linear = std::clamp(linear, 0.0, 1.0);
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(c * 255));
}

double Degrees(double radians) { return radians * 180 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

Lab ToLab(const Rgb& colour) {
  const auto& lin = LinearTable();
  const double r = lin[colour[0]], g = lin[colour[1]], b = lin[colour[2]];
  // Dividing by the white point brings white to about 1 on all three axes, hence l near 100 and a
  // and b near 0.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
  const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
  return {static_cast<float>(116 * fy - 16), static_cast<float>(500 * (fx - fy)),
          static_cast<float>(200 * (fy - fz))};
}

Rgb FromLab(const Lab& colour) {
  const double fy = (colour.l + 16) / 116.0;
  const double x = kWhiteX * LabFInverse(fy + colour.a / 500.0);
  const double y = kWhiteY * LabFInverse(fy);
  const double z = kWhiteZ * LabFInverse(fy - colour.b / 200.0);
  return {Encode(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
          Encode(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
          Encode(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
}

double DeltaE2000(const Lab& x, const Lab& y) {
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
  const double c_mean = (c1 + c2) / 2;
  const double c7 = std::pow(c_mean, 7);
  // Stretches the a axis for colours of little chroma: g is close to 0.5 near grey and falls
  // towards 0 for vivid colours.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double cp1 = std::hypot(a1, double{x.b}), cp2 = std::hypot(a2, double{y.b});
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double hp1 = hue(x.b, a1), hp2 = hue(y.b, a2);
  const double dl = y.l - x.l, dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = hp2 - hp1;
    // Takes the short way round the hue circle: from 350 to 10 degrees the plain difference of
    // -340 becomes 20.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2));
  const double l_mean = (x.l + y.l) / 2, cp_mean = (cp1 + cp2) / 2;
  // If either colour is grey its hue counts as 0, so the plain sum is already the other one's hue
  // and must not be halved.
  double hp_mean = hp1 + hp2;
  if (cp1 * cp2 != 0) {
    // Hues more than 180 apart are averaged across 0: 350 and 20 give (370 - 360) / 2 = 5, not
    // 185.
    if (std::abs(hp1 - hp2) <= 180)
      hp_mean /= 2;
    else
      hp_mean = hp_mean < 360 ? (hp_mean + 360) / 2 : (hp_mean - 360) / 2;
  }
  const double t =
      1 - 0.17 * std::cos(Radians(hp_mean - 30)) + 0.24 * std::cos(Radians(2 * hp_mean)) +
      0.32 * std::cos(Radians(3 * hp_mean + 6)) - 0.20 * std::cos(Radians(4 * hp_mean - 63));
  const double d_theta = 30 * std::exp(-std::pow((hp_mean - 275) / 25, 2));
  const double cp7 = std::pow(cp_mean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (l_mean - 50) * (l_mean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  // Couples the chroma and hue differences, mainly for vivid colours with hues around 275 degrees,
  // where d_theta peaks.
  const double rt = -std::sin(Radians(2 * d_theta)) * rc;
  const double tl = dl / sl, tc = dc / sc, th = dH / sh;
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double MeanDeltaE2000(const Picture& x, const Picture& y) {
  const std::size_t n = std::min(x.pixels.size(), y.pixels.size());
  if (n == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += DeltaE2000(ToLab(x.pixels[i]), ToLab(y.pixels[i]));
  return sum / static_cast<double>(n);
}

}  // namespace tolvex
