#include "logo2tiff/tiff_output.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orbm2tiff {
namespace {

constexpr int kColourShift = 10;  // six-bit components to 16-bit colour map values
constexpr std::uint8_t kMaxComponent = 63;
constexpr float kResolution = 300.0f;

struct ColourMap {
  std::vector<std::uint16_t> red, green, blue;
};

ColourMap BuildColourMap(const Logo& logo) {
  ColourMap map{std::vector<std::uint16_t>(256), std::vector<std::uint16_t>(256),
                std::vector<std::uint16_t>(256)};
  auto scale = [](std::uint8_t v) {
    return static_cast<std::uint16_t>(std::min(v, kMaxComponent) << kColourShift);
  };
  for (std::size_t i = 0; i < 256; ++i) {
    map.red[i] = scale(logo.palette[3 * i]);
    map.green[i] = scale(logo.palette[3 * i + 1]);
    map.blue[i] = scale(logo.palette[3 * i + 2]);
  }
  return map;
}

bool SetFields(TIFF* tif, const Logo& logo, ColourMap& map) {
  return TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) == 1 &&
         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, logo.width) == 1 &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, logo.height) == 1 &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
         TIFFSetField(tif, TIFFTAG_XRESOLUTION, kResolution) == 1 &&
         TIFFSetField(tif, TIFFTAG_YRESOLUTION, kResolution) == 1 &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip) == 1 &&
         TIFFSetField(tif, TIFFTAG_COLORMAP, map.red.data(), map.green.data(), map.blue.data()) ==
             1;
}

// Every strip is handed over at the full strip size; rows past the end of the
// picture in the last strip are 0.
std::string WriteStrips(TIFF* tif, const Logo& logo) {
  const tmsize_t strip_size = TIFFStripSize(tif);
  const std::size_t row_bytes = logo.width;
  if (strip_size <= 0 || static_cast<std::size_t>(strip_size) < row_bytes)
    return "libtiff gives no usable strip size";
  void* buffer = _TIFFmalloc(strip_size);
  if (buffer == nullptr)
    return "not enough memory for a strip of " + std::to_string(strip_size) + " bytes";
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const std::uint32_t strips = (logo.height + kRowsPerStrip - 1) / kRowsPerStrip;
  const std::size_t strip_rows = static_cast<std::size_t>(strip_size) / row_bytes;
  std::string problem;
  for (std::uint32_t i = 0; i < strips && problem.empty(); ++i) {
    const std::size_t first = std::size_t{i} * kRowsPerStrip;
    const std::size_t rows =
        std::min({std::size_t{kRowsPerStrip}, logo.height - first, strip_rows});
    std::fill(bytes, bytes + strip_size, 0);
    std::copy_n(logo.pixels.begin() + static_cast<std::ptrdiff_t>(first * row_bytes),
                rows * row_bytes, bytes);
    if (TIFFWriteEncodedStrip(tif, i, buffer, strip_size) < 0)
      problem = "strip " + std::to_string(i) + " could not be written";
  }
  if (problem.empty() && TIFFWriteDirectory(tif) != 1)
    problem = "the TIFF directory could not be written";
  _TIFFfree(buffer);
  return problem;
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteTiff(const Logo& logo, const std::string& path) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return path + ": cannot be created: " + std::strerror(errno);
  fchmod(fd, CreationMode());

  TIFF* tif = TIFFFdOpen(fd, temp.c_str(), "w");
  if (tif == nullptr) {
    close(fd);
    unlink(temp.c_str());
    return path + ": libtiff cannot open it for writing";
  }
  ColourMap map = BuildColourMap(logo);
  std::string problem =
      SetFields(tif, logo, map) ? WriteStrips(tif, logo) : "the TIFF fields could not be set";
  if (problem.empty() && TIFFFlush(tif) != 1) problem = "the TIFF could not be written out";
  TIFFClose(tif);  // also closes fd
  if (problem.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
    problem = std::string("cannot be renamed into place: ") + std::strerror(errno);
  if (!problem.empty()) {
    unlink(temp.c_str());
    return path + ": " + problem;
  }
  return {};
}

}  // namespace orbm2tiff
