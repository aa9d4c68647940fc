/*
 * Reduces a picture to a few colours and maps its pixels to them, judging distance in CIELAB.
 * ChooseColours returns the picture's own colours if they are few enough; otherwise Histogram
 * condenses the pixels into weighted entries, MedianCut divides those into boxes, and Refine
 * improves the boxes' means next to the fixed colours. MapToPalette then gives each pixel the
 * index of its nearest entry, with or without dithering, and PaletteToPicture turns indices back
 * into pixels. The boxes are ranges of one shared entry vector, which PlanSplit reorders within
 * each box.
 */
#include "pictures/quantise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "pictures/colour_lab.h"

namespace tolvex {
namespace {

constexpr int kBinBits = 6;  // per channel: 262,144 bins at most
constexpr int kRefinements = 12;

// Packs a colour into one number without loss, so equal keys mean equal colours.
std::uint32_t Key(const Rgb& c) { return std::uint32_t{c[0]} << 16 | c[1] << 8 | c[2]; }

// A bin of like colours: its weight and its mean in CIELAB.
struct Entry {
  double weight = 0;
  double l = 0, a = 0, b = 0;
};

std::vector<Entry> Histogram(const Picture& picture) {
  std::unordered_map<std::uint32_t, Entry> bins;
  std::unordered_map<std::uint32_t, Lab> seen;
  for (const Rgb& c : picture.pixels) {
    // Keeps the top 6 bits of each channel: (255, 128, 3) becomes 63, 32, 0 and so bin 63 * 4096 +
    // 32 * 64 = 260096.
    const std::uint32_t bin = (c[0] >> (8 - kBinBits)) << (2 * kBinBits) |
                              (c[1] >> (8 - kBinBits)) << kBinBits | c[2] >> (8 - kBinBits);
    // Each distinct colour is converted to Lab only once, however many pixels have it.
    auto [it, fresh] = seen.try_emplace(Key(c));
    if (fresh) it->second = ToLab(c);
    Entry& e = bins[bin];
    e.weight += 1;
    e.l += it->second.l;
    e.a += it->second.a;
    e.b += it->second.b;
  }
  // In the order of the bins, so that the result does not depend on the
  // map's own order.
  std::vector<std::pair<std::uint32_t, Entry>> sorted(bins.begin(), bins.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Entry> entries;
  entries.reserve(sorted.size());
  // Until here l, a and b are sums over the bin's pixels; a bin exists only if a pixel fell in it,
  // so the weight is at least 1.
  for (auto& [bin, e] : sorted) {
    e.l /= e.weight;
    e.a /= e.weight;
    e.b /= e.weight;
    entries.push_back(e);
  }
  return entries;
}

double Axis(const Entry& e, int axis) { return axis == 0 ? e.l : axis == 1 ? e.a : e.b; }

// A range of the entry vector, end excluded. PlanSplit fills in the error and the best cut, where
// split is the first entry of the right half.
struct Box {
  std::size_t begin = 0, end = 0;
  double error = 0;  // weighted squared distance from its mean
  std::size_t split = 0;
  int axis = 0;
};

// The best cut of a box: along each axis, the place that leaves the least
// squared error in the two halves.
void PlanSplit(std::vector<Entry>& entries, Box& box) {
  box.error = 0;
  box.split = box.begin;
  // A single entry cannot be cut; its error of 0 keeps MedianCut from choosing it.
  if (box.end - box.begin < 2) return;
  double best = std::numeric_limits<double>::max();
  double whole = 0;
  for (int axis = 0; axis < 3; ++axis) {
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
              entries.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Entry& x, const Entry& y) { return Axis(x, axis) < Axis(y, axis); });
    double w = 0, sl = 0, sa = 0, sb = 0, s2 = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Entry& e = entries[i];
      w += e.weight;
      sl += e.weight * e.l;
      sa += e.weight * e.a;
      sb += e.weight * e.b;
      s2 += e.weight * (e.l * e.l + e.a * e.a + e.b * e.b);
    }
    // The squared distance from the mean, found from sums alone: two entries of weight 1 at l = 0
    // and l = 10 give 100 - 100 / 2 = 50.
    whole = s2 - (sl * sl + sa * sa + sb * sb) / w;
    double lw = 0, ll = 0, la = 0, lb = 0, l2 = 0;
    // Stops one short of the end so that both halves hold an entry and neither lw nor rw is 0.
    // Running sums give each cut's error in constant time.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      const Entry& e = entries[i];
      lw += e.weight;
      ll += e.weight * e.l;
      la += e.weight * e.a;
      lb += e.weight * e.b;
      l2 += e.weight * (e.l * e.l + e.a * e.a + e.b * e.b);
      const double rw = w - lw, rl = sl - ll, ra = sa - la, rb = sb - lb, r2 = s2 - l2;
      const double err =
          (l2 - (ll * ll + la * la + lb * lb) / lw) + (r2 - (rl * rl + ra * ra + rb * rb) / rw);
      if (err < best) {
        best = err;
        box.split = i + 1;
        box.axis = axis;
      }
    }
  }
  box.error = whole;
  // The search leaves the range sorted along the last axis; split is a position along the chosen
  // one, so the range is sorted that way again.
  std::sort(
      entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
      entries.begin() + static_cast<std::ptrdiff_t>(box.end),
      [&box](const Entry& x, const Entry& y) { return Axis(x, box.axis) < Axis(y, box.axis); });
}

Lab MeanOf(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
  double w = 0, l = 0, a = 0, b = 0;
  for (std::size_t i = begin; i < end; ++i) {
    w += entries[i].weight;
    l += entries[i].weight * entries[i].l;
    a += entries[i].weight * entries[i].a;
    b += entries[i].weight * entries[i].b;
  }
  return {static_cast<float>(l / w), static_cast<float>(a / w), static_cast<float>(b / w)};
}

// Starts with one box around all entries and keeps cutting the one with the largest error until
// there are enough boxes or nothing is left to gain.
std::vector<Lab> MedianCut(std::vector<Entry>& entries, std::size_t count) {
  std::vector<Box> boxes(1, Box{0, entries.size()});
  PlanSplit(entries, boxes[0]);
  while (boxes.size() < count) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& x, const Box& y) { return x.error < y.error; });
    if (worst->error <= 0 || worst->end - worst->begin < 2) break;
    Box right{worst->split, worst->end};
    worst->end = worst->split;
    // Both halves are planned afresh since their errors and cuts are new. The push comes last
    // because it may move the vector's storage and leave worst dangling.
    PlanSplit(entries, *worst);
    PlanSplit(entries, right);
    boxes.push_back(right);
  }
  std::vector<Lab> means;
  for (const Box& box : boxes) means.push_back(MeanOf(entries, box.begin, box.end));
  return means;
}

// On equal distance the lower index wins, and with no centres at all the result is 0.
std::size_t Nearest(const Lab& colour, std::span<const Lab> centres) {
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const float d = LabDistance2(colour, centres[i]);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

// Lloyd's iterations: the fixed centres stay, the others move to the mean
// of the colours nearest to them.
void Refine(const std::vector<Entry>& entries, std::vector<Lab>& centres, std::size_t fixed) {
  for (int round = 0; round < kRefinements; ++round) {
    std::vector<Entry> sums(centres.size());
    // All entries are assigned before any centre moves, so the outcome of a round does not depend
    // on the order of the centres. Fixed centres attract entries too, which keeps the others from
    // crowding around them.
    for (const Entry& e : entries) {
      const Lab colour{static_cast<float>(e.l), static_cast<float>(e.a), static_cast<float>(e.b)};
      Entry& s = sums[Nearest(colour, centres)];
      s.weight += e.weight;
      s.l += e.weight * e.l;
      s.a += e.weight * e.a;
      s.b += e.weight * e.b;
    }
    bool moved = false;
    for (std::size_t i = fixed; i < centres.size(); ++i) {
      // A centre that drew no entries stays where it is, which also avoids a division by 0.
      if (sums[i].weight == 0) continue;
      const Lab next{static_cast<float>(sums[i].l / sums[i].weight),
                     static_cast<float>(sums[i].a / sums[i].weight),
                     static_cast<float>(sums[i].b / sums[i].weight)};
      // The distance is squared, so the limit of 1e-4 is a move of 0.01 in Lab.
      if (LabDistance2(next, centres[i]) > 1e-4f) moved = true;
      centres[i] = next;
    }
    if (!moved) break;
  }
}

}  // namespace

std::vector<Rgb> ChooseColours(const Picture& picture, std::span<const Rgb> fixed,
                               std::size_t count) {
  std::unordered_set<std::uint32_t> known;
  for (const Rgb& c : fixed) known.insert(Key(c));
  std::vector<Rgb> own;
  for (const Rgb& c : picture.pixels) {
    // One set holds the fixed colours and those already met, so only new colours reach own.
    if (!known.insert(Key(c)).second) continue;
    own.push_back(c);
    // One colour too many already settles that the picture has to be reduced, so the scan can
    // stop.
    if (own.size() > count) break;
  }
  if (own.size() <= count) return own;

  std::vector<Entry> entries = Histogram(picture);
  std::vector<Lab> centres;
  // The fixed colours must come first: Refine leaves the first fixed.size() centres alone, and the
  // loop below skips them.
  for (const Rgb& c : fixed) centres.push_back(ToLab(c));
  for (const Lab& mean : MedianCut(entries, count)) centres.push_back(mean);
  Refine(entries, centres, fixed.size());

  std::vector<Rgb> chosen;
  std::unordered_set<std::uint32_t> taken;
  for (const Rgb& c : fixed) taken.insert(Key(c));
  for (std::size_t i = fixed.size(); i < centres.size(); ++i) {
    const Rgb c = FromLab(centres[i]);
    // Different centres can round to the same 8-bit colour, or to a fixed one; such repeats are
    // dropped, so fewer colours may come back than there were centres.
    if (taken.insert(Key(c)).second) chosen.push_back(c);
  }
  return chosen;
}

// Indices are kept in a byte, so the palette may have at most 256 entries.
std::vector<std::uint8_t> MapToPalette(const Picture& picture, std::span<const Rgb> palette,
                                       bool dither) {
  std::vector<Lab> centres;
  for (const Rgb& c : palette) centres.push_back(ToLab(c));
  std::unordered_map<std::uint32_t, std::uint8_t> cache;
  auto nearest = [&](const Rgb& c) {
    auto [it, fresh] = cache.try_emplace(Key(c));
    if (fresh) it->second = static_cast<std::uint8_t>(Nearest(ToLab(c), centres));
    return it->second;
  };
  std::vector<std::uint8_t> indices(picture.pixels.size());
  const std::size_t w = picture.width, h = picture.height;
  // Dithering reads the palette entry it has chosen, so an empty palette takes the plain path,
  // where each index is 0.
  if (!dither || palette.empty()) {
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = nearest(picture.pixels[i]);
    return indices;
  }
  // Two rows of carried error, red, green and blue, with a pixel of margin.
  using Error = std::array<float, 3>;
  // Pixel x keeps its error at x + 1, so neighbours on either side can be written without testing
  // for the edges. The margin cells are never read.
  std::vector<Error> row(w + 2), next(w + 2);
  for (std::size_t y = 0; y < h; ++y) {
    // Rows run left to right and right to left in turn, so the error is not always pushed the same
    // way.
    const bool forward = y % 2 == 0;
    std::fill(next.begin(), next.end(), Error{});
    for (std::size_t step = 0; step < w; ++step) {
      const std::size_t x = forward ? step : w - 1 - step;
      const Rgb& original = picture.pixels[y * w + x];
      Rgb wanted;
      for (std::size_t c = 0; c < 3; ++c)
        wanted[c] = static_cast<std::uint8_t>(
            std::clamp(std::lround(original[c] + row[x + 1][c]), 0l, 255l));
      const std::uint8_t index = nearest(wanted);
      indices[y * w + x] = index;
      const Rgb& got = palette[index];
      // Cells of the margin-shifted rows: x + 2 is the pixel to the right and x the one to the
      // left, exchanged on backward rows.
      const std::size_t ahead = forward ? x + 2 : x, behind = forward ? x : x + 2;
      for (std::size_t c = 0; c < 3; ++c) {
        // Measured from the sum before rounding and clamping, not from wanted. The shares add up
        // to 16/16: an error of 16 sends 7 ahead, and 3, 5 and 1 to the row below.
        const float e = static_cast<float>(original[c]) + row[x + 1][c] - got[c];
        row[ahead][c] += e * 7 / 16;
        next[behind][c] += e * 3 / 16;
        next[x + 1][c] += e * 5 / 16;
        next[ahead][c] += e * 1 / 16;
      }
    }
    // The errors gathered for the row below become current; the old row is cleared at the top of
    // the loop before it is reused.
    std::swap(row, next);
  }
  return indices;
}

Picture PaletteToPicture(std::uint32_t width, std::uint32_t height,
                         std::span<const std::uint8_t> indices, std::span<const Rgb> palette) {
  Picture picture = BlankPicture(width, height);
  // Pixels without an index, or whose index lies past the palette, stay black.
  for (std::size_t i = 0; i < picture.pixels.size() && i < indices.size(); ++i)
    if (indices[i] < palette.size()) picture.pixels[i] = palette[indices[i]];
  return picture;
}

}  // namespace tolvex
