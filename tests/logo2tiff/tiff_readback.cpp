#include "tests/logo2tiff/tiff_readback.h"

#include <tiffio.h>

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
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1) {
    p.red.assign(r, r + 256);
    p.green.assign(g, g + 256);
    p.blue.assign(b, b + 256);
  }
  if (p.bits == 8 && p.samples == 1 && TIFFScanlineSize(tif) == static_cast<tmsize_t>(p.width)) {
    p.pixels.resize(std::size_t{p.width} * p.height);
    for (std::uint32_t row = 0; row < p.height; ++row) {
      if (TIFFReadScanline(tif, p.pixels.data() + std::size_t{row} * p.width, row) != 1) {
        p.pixels.clear();
        break;
      }
    }
  }
  TIFFClose(tif);
  return p;
}

}  // namespace tolvex::test
