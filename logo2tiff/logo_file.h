// A 256-colour logo file: "ORBM", width, height, one byte per pixel (rows as
// long as the width), "RGB " and 256 six-bit red, green, blue triples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orbm2tiff {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kWidthField = 4;
inline constexpr std::size_t kHeightField = 6;
inline constexpr std::size_t kPaletteTagSize = 4;
inline constexpr std::size_t kPaletteSize = 768;

struct Logo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width x height, top row first
  std::array<std::uint8_t, kPaletteSize> palette{};
};

struct LogoRead {
  Logo logo;
  std::string problem;  // empty when the logo was read
};

// The magic and the palette tag are not checked; sizes are, against the file.
LogoRead ReadLogoFile(const std::string& path);

}  // namespace orbm2tiff
