/*
 * Lays out a BMP in one zero-filled buffer: headers, colour table, then rows. Fields not stored,
 * the compression method among them, keep their 0. The indices must hold width * height entries.
 */
#include "pictures/palette_bmp.h"

#include "base/bytes.h"

namespace tolvex {

std::vector<std::uint8_t> PaletteBmp(std::uint32_t width, std::uint32_t height,
                                     std::span<const Rgb> palette,
                                     std::span<const std::uint8_t> indices) {
  const std::uint32_t bits = palette.size() <= 16 ? 4 : 8;
  const std::uint32_t entries = 1u << bits;
  // Rows are padded to 4 bytes: 9 pixels of 4 bits are 36 bits and take 8 bytes.
  const std::uint32_t stride = (width * bits + 31) / 32 * 4;
  // The table is written at full length even for a short palette, so pixels begin at 118 or 1078.
  const std::uint32_t offset = 14 + 40 + 4 * entries;
  std::vector<std::uint8_t> b(offset + std::size_t{stride} * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  StoreLe32(b, 2, static_cast<std::uint32_t>(b.size()));
  StoreLe32(b, 10, offset);
  StoreLe32(b, 14, 40);
  StoreLe32(b, 18, width);
  StoreLe32(b, 22, height);
  StoreLe16(b, 26, 1);
  StoreLe16(b, 28, static_cast<std::uint16_t>(bits));
  StoreLe32(b, 34, stride * height);
  StoreLe32(b, 46, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size() && i < entries; ++i) {
    b[54 + 4 * i] = palette[i][2];
    b[55 + 4 * i] = palette[i][1];
    b[56 + 4 * i] = palette[i][0];
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t row = offset + std::size_t{height - 1 - y} * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t index = indices[std::size_t{y} * width + x];
      // At 4 bits the left pixel of each pair takes the high half of the byte; the or relies on
      // the zeroed buffer.
      if (bits == 8)
        b[row + x] = index;
      else
        b[row + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index & 0x0F);
    }
  }
  return b;
}

}  // namespace tolvex
