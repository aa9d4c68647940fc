// How a fuzz input becomes an image: byte for byte from offset 0, erased
// flash (0xFF) after it, the size the smallest image size that holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "image/image_bytes.h"

namespace tolvex::fuzz {

inline constexpr std::array<std::size_t, 4> kImageSizes = {0x20000, 0x40000, 0x80000, 0x100000};

inline std::size_t ImageSizeFor(std::size_t input_size) {
  for (std::size_t s : kImageSizes)
    if (input_size <= s) return s;
  return kImageSizes.back();
}

// Bytes past the largest size are not part of the image.
inline void ImageFromInput(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& image) {
  const std::size_t size = ImageSizeFor(input.size());
  const std::size_t n = std::min(input.size(), size);
  image.resize(size);
  // The library calls: element loops, instrumented as the fuzz build is,
  // cost a twentieth of an input on a 256 KB image.
  if (n != 0) std::memcpy(image.data(), input.data(), n);
  std::memset(image.data() + n, 0xFF, size - n);
}

inline std::vector<std::uint8_t> ImageFromInput(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> image;
  ImageFromInput(input, image);
  return image;
}

// The erased-run form, for images that are mostly erased flash: one byte n,
// n runs of four bytes (the run's first 256-byte unit and its number of
// units, 16 bits each, little endian), then the literal bytes. Every byte of
// a run is erased; the literal bytes fill the other bytes in order, erased
// flash after them; the size is the smallest image size that holds the runs
// and the literal bytes. A fuzzer then spends its time on the bytes that
// matter, not on copying, hashing and mutating erased flash.
inline constexpr std::size_t kErasedRunUnit = 256;
inline constexpr std::size_t kMaxErasedRuns = 255;

inline void ImageFromErasedRunsInput(std::span<const std::uint8_t> input,
                                     std::vector<std::uint8_t>& image) {
  const std::size_t largest = kImageSizes.back();
  std::array<std::pair<std::size_t, std::size_t>, kMaxErasedRuns> runs;
  std::size_t count = 0;
  std::size_t at = 1;
  const std::size_t declared = input.empty() ? 0 : input[0];
  for (std::size_t i = 0; i < declared && at + 4 <= input.size(); ++i, at += 4) {
    const std::size_t from =
        std::min(largest, (input[at] | std::size_t{input[at + 1]} << 8) * kErasedRunUnit);
    const std::size_t units = input[at + 2] | std::size_t{input[at + 3]} << 8;
    const std::size_t to = std::min(largest, from + units * kErasedRunUnit);
    if (to > from) runs[count++] = {from, to};
  }
  const std::span<const std::uint8_t> literal = input.subspan(std::min(at, input.size()));
  // In order, overlaps merged: the gaps between them take the literal bytes.
  std::sort(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(count));
  std::size_t merged = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (merged > 0 && runs[i].first <= runs[merged - 1].second)
      runs[merged - 1].second = std::max(runs[merged - 1].second, runs[i].second);
    else
      runs[merged++] = runs[i];
  }
  // The gaps between the runs in order, each handed its share of the
  // literal bytes: visit(place, first literal byte, count). Gives where the
  // last byte taken ends.
  auto fill = [&](auto&& visit) {
    std::size_t taken = 0, place = 0, end = 0;
    for (std::size_t i = 0; i <= merged && taken < literal.size(); ++i) {
      const std::size_t gap_end = i < merged ? runs[i].first : largest;
      const std::size_t n = std::min(gap_end - place, literal.size() - taken);
      visit(place, taken, n);
      taken += n;
      end = place + n;
      if (i < merged) place = runs[i].second;
    }
    return end;
  };
  std::size_t end = fill([](std::size_t, std::size_t, std::size_t) {});
  if (merged > 0) end = std::max(end, runs[merged - 1].second);
  image.resize(ImageSizeFor(end));
  std::memset(image.data(), 0xFF, image.size());
  fill([&](std::size_t place, std::size_t from, std::size_t n) {
    if (n != 0) std::memcpy(image.data() + place, literal.data() + from, n);
  });
}

// The erased-run form of an image: its erased 256-byte units as runs (the
// longest kMaxErasedRuns of them), every other byte literal.
inline std::vector<std::uint8_t> EncodeErasedRuns(std::span<const std::uint8_t> image) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first unit, units
  for (std::size_t unit = 0; (unit + 1) * kErasedRunUnit <= image.size(); ++unit) {
    const auto bytes = image.subspan(unit * kErasedRunUnit, kErasedRunUnit);
    if (!std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; }))
      continue;
    if (!runs.empty() && runs.back().first + runs.back().second == unit &&
        runs.back().second < 0xFFFF)
      ++runs.back().second;
    else
      runs.push_back({unit, 1});
  }
  if (runs.size() > kMaxErasedRuns) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    runs.resize(kMaxErasedRuns);
    std::sort(runs.begin(), runs.end());
  }
  std::vector<std::uint8_t> form = {static_cast<std::uint8_t>(runs.size())};
  for (const auto& [unit, units] : runs)
    for (const std::size_t v : {unit, units}) {
      form.push_back(static_cast<std::uint8_t>(v));
      form.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  std::size_t place = 0;
  for (const auto& [unit, units] : runs) {
    form.insert(form.end(), image.begin() + static_cast<std::ptrdiff_t>(place),
                image.begin() + static_cast<std::ptrdiff_t>(unit * kErasedRunUnit));
    place = (unit + units) * kErasedRunUnit;
  }
  form.insert(form.end(), image.begin() + static_cast<std::ptrdiff_t>(place), image.end());
  return form;
}

// True when image is still what ImageFromInput made of input.
inline bool StillImageOf(std::span<const std::uint8_t> input,
                         const std::vector<std::uint8_t>& image) {
  const std::size_t n = std::min(input.size(), image.size());
  return std::equal(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n), image.begin()) &&
         std::all_of(image.begin() + static_cast<std::ptrdiff_t>(n), image.end(),
                     [](std::uint8_t b) { return b == 0xFF; });
}

// The image in memory, as the tool holds one, made of a copy of the buffer.
inline ImageBytes MemoryImage(const std::vector<std::uint8_t>& bytes, const char* name) {
  return ImageInMemory(bytes, name);
}

// The same into an image kept from input to input: its buffer is reused (a
// fresh megabyte per input costs its page faults).
inline void MemoryImageInto(const std::vector<std::uint8_t>& bytes, const char* name,
                            ImageBytes& image) {
  image.bytes = bytes;
  image.name = name;
  image.size = static_cast<std::uint32_t>(image.bytes.size());
  image.write_failed = false;
}

}  // namespace tolvex::fuzz
