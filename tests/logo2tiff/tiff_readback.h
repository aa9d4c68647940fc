// Reads a TIFF back through libtiff, field by field, for comparison with the
// logo it was made from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tolvex::test {

struct TiffPicture {
  bool opened = false;
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, planar = 0;
  std::uint16_t resolution_unit = 0;
  float x_resolution = 0, y_resolution = 0;
  std::uint32_t rows_per_strip = 0;
  std::vector<std::uint64_t> strip_bytes;
  std::vector<std::uint16_t> red, green, blue;  // 1 << bits entries each
  std::vector<std::uint8_t> pixels;             // width x height colour indices
};

TiffPicture ReadTiff(const std::filesystem::path& path);

// The colour of pixel i through the colour map, eight bits a component.
std::array<std::uint8_t, 3> TiffColour(const TiffPicture& tiff, std::size_t i);

}  // namespace tolvex::test
