#include "tests/logo2tiff/tiff_readback.h"

#include <tiffio.h>

#include <algorithm>

namespace tolvex::test {

TiffPicture ReadTiff(const std::filesystem::path& path) {
  TiffPicture p;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return p;
  p.opened = true;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolution_unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.x_resolution);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.y_resolution);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rows_per_strip);
  const tstrip_t strips = TIFFNumberOfStrips(tif);
  uint64_t* counts = nullptr;
  if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && counts != nullptr)
    p.strip_bytes.assign(counts, counts + strips);
  std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  // The clamp bounds the shift: 4 bits give 16 entries, 8 give 256.
  const std::size_t entries = std::size_t{1} << std::min<std::uint16_t>(p.bits, 16);
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1) {
    p.red.assign(r, r + entries);
    p.green.assign(g, g + entries);
    p.blue.assign(b, b + entries);
  }
  // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
  const std::size_t row_bytes = (std::size_t{p.width} * p.bits + 7) / 8;
  if ((p.bits == 8 || p.bits == 4) && p.samples == 1 &&
      TIFFScanlineSize(tif) == static_cast<tmsize_t>(row_bytes)) {
    p.pixels.resize(std::size_t{p.width} * p.height);
    std::vector<std::uint8_t> line(row_bytes);
    for (std::uint32_t row = 0; row < p.height; ++row) {
      if (TIFFReadScanline(tif, line.data(), row) != 1) {
        p.pixels.clear();
        break;
      }
      for (std::size_t x = 0; x < p.width; ++x) {
        // At 4 bits the even pixel is the high nibble: 0x5A holds 5, then 10.
        p.pixels[std::size_t{row} * p.width + x] =
            p.bits == 8 ? line[x] : (x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F);
      }
    }
  }
  TIFFClose(tif);
  return p;
}

std::array<std::uint8_t, 3> TiffColour(const TiffPicture& tiff, std::size_t i) {
  const std::uint8_t index = tiff.pixels[i];
  return {static_cast<std::uint8_t>(tiff.red[index] >> 8),
          static_cast<std::uint8_t>(tiff.green[index] >> 8),
          static_cast<std::uint8_t>(tiff.blue[index] >> 8)};
}

}  // namespace tolvex::test
