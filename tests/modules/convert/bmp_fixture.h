// Tiny BMP files written byte by byte, and a reader for the logo files the
// converter makes, so that tests state pictures as index grids.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tolvex::test {

using Colour = std::array<std::uint8_t, 4>;  // blue, green, red, reserved

struct BmpSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 8;
  std::vector<Colour> colours;                // the colour table as stored
  std::vector<std::uint8_t> pixels;           // width x height indices, top row first
  std::optional<std::uint32_t> pixel_offset;  // overrides the offset field
  std::optional<std::int32_t> height_field;   // overrides the height field
  std::uint32_t compression = 0;
  std::size_t cut_tail = 0;  // bytes dropped from the end
  // Header variants: the info header size (12 gives 16-bit sizes and 3-byte
  // colour entries), rows stored top row first (negative height), the
  // colours-used field, filler bytes between the table and the pixels.
  std::uint32_t info_size = 40;
  bool top_down = false;
  std::optional<std::uint32_t> colours_used;  // the table's size when absent
  std::size_t table_gap = 0;
  std::optional<std::int32_t> width_field;  // overrides the width field
};

std::vector<std::uint8_t> MakeBmp(const BmpSpec& recipe);

// `count` distinct colours, none black, white, grey or strong blue.
std::vector<Colour> DistinctColours(std::size_t count, std::uint8_t green = 77);

struct Logo {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::size_t row_bytes = 0;
  std::vector<std::uint8_t> rows;                    // row_bytes x height
  std::vector<std::array<std::uint8_t, 3>> palette;  // as stored in the block
  bool tag_ok = false;
};

// Parses a logo file of 16 (planar) or 256 colours.
Logo ReadLogo(const std::filesystem::path& path, bool sixteen_colours);

}  // namespace tolvex::test
