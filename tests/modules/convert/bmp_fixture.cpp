/*
 * Builds small BMP files in memory from a BmpSpec and parses the converter's logo files back into
 * rows and a palette. MakeBmp works out the layout first, fills one zeroed buffer with headers,
 * colour table, filler and pixels, and cuts the tail last, so a spec can contradict the data it
 * describes. ReadLogo must be told the depth, because that sets the row and palette sizes; a size
 * mismatch is recorded as a test failure and an incomplete Logo comes back.
 */
#include "tests/modules/convert/bmp_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> MakeBmp(const BmpSpec& recipe) {
  // Rows are padded to 4 bytes: 21 pixels of 4 bits give (84 + 31) / 32 * 4 = 12.
  const std::size_t row_bytes = (std::size_t{recipe.width} * recipe.bits + 31) / 32 * 4;
  const bool core = recipe.info_size == 12;
  const std::size_t entry_size = core ? 3 : 4;
  const std::size_t table_at = 14 + recipe.info_size;
  // Start of the pixels, past the table and the gap: 14 + 40 + 4 * 16 = 118 for a plain 16-colour
  // file.
  const std::size_t table = table_at + entry_size * recipe.colours.size() + recipe.table_gap;
  std::vector<std::uint8_t> b(table + row_bytes * recipe.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  // An override changes the field alone; the pixels still go to `table`.
  Put32(b, 10, recipe.pixel_offset.value_or(static_cast<std::uint32_t>(table)));
  Put32(b, 14, recipe.info_size);
  const auto width = static_cast<std::uint32_t>(
      recipe.width_field.value_or(static_cast<std::int32_t>(recipe.width)));
  const std::int32_t rows = static_cast<std::int32_t>(recipe.height);
  const auto height =
      static_cast<std::uint32_t>(recipe.height_field.value_or(recipe.top_down ? -rows : rows));
  if (core) {
    Put16(b, 18, width);
    Put16(b, 20, height);
    Put16(b, 22, 1);
    Put16(b, 24, recipe.bits);
  } else {
    Put32(b, 18, width);
    Put32(b, 22, height);
    Put16(b, 26, 1);
    Put16(b, 28, recipe.bits);
    Put32(b, 30, recipe.compression);
    Put32(b, 46, recipe.colours_used.value_or(static_cast<std::uint32_t>(recipe.colours.size())));
    // The longer headers' masks, colour space and the like: bytes the
    // colour table must not be taken from.
    for (std::size_t at = 54; at < table_at; ++at)
      b[at] = static_cast<std::uint8_t>(0xA0 + at % 16);
  }
  // The table is written after the header fields because a 20-byte header puts it at byte 34, over
  // fields already filled in. Core entries lose their fourth byte.
  for (std::size_t i = 0; i < recipe.colours.size(); ++i)
    std::copy_n(recipe.colours[i].begin(), entry_size, b.begin() + table_at + entry_size * i);
  std::fill_n(b.begin() + table - recipe.table_gap, recipe.table_gap, 0x77);
  for (std::size_t y = 0; y < recipe.height && !recipe.pixels.empty(); ++y) {
    // Bottom-up unless top-down: the last picture row is stored first.
    const std::size_t stored = recipe.top_down ? y : recipe.height - 1 - y;
    const std::size_t at = table + stored * row_bytes;
    for (std::size_t x = 0; x < recipe.width; ++x) {
      const std::uint8_t v = recipe.pixels[y * recipe.width + x];
      if (recipe.bits == 8) {
        b[at + x] = v;
      } else if (recipe.bits == 4) {
        // Even x takes the high nibble: 3 then 10 give 0x3A. The OR relies on the zeroed buffer.
        b[at + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v & 0x0F);
      }
    }
  }
  b.resize(b.size() - std::min(recipe.cut_tail, b.size()));
  return b;
}

std::vector<Colour> DistinctColours(std::size_t count, std::uint8_t green) {
  std::vector<Colour> colours;
  for (std::size_t i = 0; i < count; ++i)
    colours.push_back({static_cast<std::uint8_t>(i), green, 99, 0});
  return colours;
}

Logo ReadLogo(const std::filesystem::path& path, bool sixteen_colours) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  Logo logo;
  if (bytes.size() < 8) {
    ADD_FAILURE() << path << " is shorter than a logo header";
    return logo;
  }
  logo.width = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  logo.height = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  // Width 20 gives four planes of 3 bytes, 12 in all; at 256 colours width 10 is rounded up to 16.
  logo.row_bytes = sixteen_colours ? 4 * ((logo.width + 7) / 8) : (logo.width + 7) / 8 * 8;
  const std::size_t entries = sixteen_colours ? 16 : 256;
  const std::size_t rows_end = 8 + logo.row_bytes * logo.height;
  // An exact size keeps the reads below in range: 8 + 307200 + 4 + 768 = 307980 for 640 x 480 in
  // 256 colours.
  if (bytes.size() != rows_end + 4 + 3 * entries) {
    ADD_FAILURE() << path << " has " << bytes.size() << " bytes, expected "
                  << rows_end + 4 + 3 * entries;
    return logo;
  }
  logo.rows.assign(bytes.begin() + 8, bytes.begin() + static_cast<std::ptrdiff_t>(rows_end));
  logo.tag_ok = std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(rows_end),
                           bytes.begin() + static_cast<std::ptrdiff_t>(rows_end + 4), "RGB ");
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = rows_end + 4 + 3 * i;
    logo.palette.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
  }
  return logo;
}

}  // namespace tolvex::test
