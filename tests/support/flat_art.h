// Flat-art pictures the way logos are drawn: a few flat colours, smooth
// edges, a gradient here and there. Written as 24-bit BMP files so that any
// tool reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::test {

inline constexpr int kFlatArtCount = 3;

struct FlatArt {
  std::string name;
  std::vector<std::uint8_t> bmp;  // 24 bits per pixel, bottom-up rows
};

// Picture 0: a badge (a disc and a bar on a dark field); 1: coloured bands
// under a diagonal wedge; 2: a banner (a sky gradient, a hill, block letters).
FlatArt MakeFlatArt(int which, std::uint32_t width = 200, std::uint32_t height = 120);

// A 24-bit BMP of red, green, blue pixels, top row first.
std::vector<std::uint8_t> Bmp24(std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint8_t>& rgb);

}  // namespace tolvex::test
