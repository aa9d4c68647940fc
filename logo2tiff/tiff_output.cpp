/*
 * Encodes a logo as a palette TIFF through libtiff, by one path for both destinations: fields and
 * colour map first, then the strips, the directory and a flush. For a file, libtiff writes to a
 * temporary file that is synced and renamed into place; for standard output it writes through
 * callbacks into a growing buffer, sent once the TIFF is closed. Errors travel up as text, empty
 * meaning success, and the two public functions put the destination's name in front.
 */
#include "logo2tiff/tiff_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace orbm2tiff {
namespace {

constexpr float kResolution = 300.0f;

struct ColourMap {
  std::vector<std::uint16_t> red, green, blue;
};

// libtiff reads 2^bits_per_sample entries from each of the three arrays, so they have that length
// whatever the logo holds: 16 at 4 bits, 256 at 8. Missing colours stay 0 (black), surplus ones
// are dropped.
ColourMap BuildColourMap(const Logo& logo) {
  const std::size_t entries = std::size_t{1} << logo.bits_per_sample;
  ColourMap map{std::vector<std::uint16_t>(entries), std::vector<std::uint16_t>(entries),
                std::vector<std::uint16_t>(entries)};
  for (std::size_t i = 0; i < entries && i < logo.colour_map.size(); ++i) {
    map.red[i] = logo.colour_map[i][0];
    map.green[i] = logo.colour_map[i][1];
    map.blue[i] = logo.colour_map[i][2];
  }
  return map;
}

// Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3 bytes.
std::size_t RowBytes(const Logo& logo) {
  return (std::size_t{logo.width} * logo.bits_per_sample + 7) / 8;
}

// One picture row as TIFF stores it: a byte per pixel, or two pixels per
// byte with the left one in the high half.
void PackRow(const Logo& logo, std::size_t row, std::uint8_t* out) {
  const std::uint8_t* pixels = logo.pixels.data() + row * logo.width;
  if (logo.bits_per_sample == 8) {
    std::copy_n(pixels, logo.width, out);
    return;
  }
  // The pixels are ORed in below, so the row must start at 0. Pixels 3 and 10 become 30h | 0Ah =
  // 3Ah; with an odd width the last low half stays 0.
  std::fill_n(out, RowBytes(logo), 0);
  for (std::size_t x = 0; x < logo.width; ++x)
    out[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? pixels[x] << 4 : pixels[x] & 0x0F);
}

// The order matters: libtiff takes the length of the colour map from the bits per sample already
// set. The && chain stops at the first field refused.
bool SetFields(TIFF* tif, const Logo& logo, ColourMap& map) {
  return TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) == 1 &&
         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, logo.bits_per_sample) == 1 &&
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, logo.width) == 1 &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, logo.height) == 1 &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
         TIFFSetField(tif, TIFFTAG_XRESOLUTION, kResolution) == 1 &&
         TIFFSetField(tif, TIFFTAG_YRESOLUTION, kResolution) == 1 &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip) == 1 &&
         TIFFSetField(tif, TIFFTAG_COLORMAP, map.red.data(), map.green.data(), map.blue.data()) ==
             1;
}

// Why the last write failed (": File too large"), when the system said; a
// failure of libtiff's own has no errno.
std::string WriteReason() { return errno != 0 ? std::string(": ") + std::strerror(errno) : ""; }

// Every strip is handed over at the full strip size; rows past the end of the
// picture in the last strip are 0.
std::string WriteStrips(TIFF* tif, const Logo& logo) {
  // libtiff works this out from the width, bits and rows per strip, so SetFields must have run.
  const tmsize_t strip_size = TIFFStripSize(tif);
  const std::size_t row_bytes = RowBytes(logo);
  if (strip_size <= 0 || static_cast<std::size_t>(strip_size) < row_bytes)
    return "libtiff gives no usable strip size";
  void* buffer = _TIFFmalloc(strip_size);
  if (buffer == nullptr)
    return "not enough memory for a strip of " + std::to_string(strip_size) + " bytes";
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // Rounds up, so a last, partly filled strip is counted: with 8 rows per strip, 20 rows would
  // make (20 + 7) / 8 = 3 strips.
  const std::uint32_t strips = (logo.height + kRowsPerStrip - 1) / kRowsPerStrip;
  const std::size_t strip_rows = static_cast<std::size_t>(strip_size) / row_bytes;
  std::string problem;
  for (std::uint32_t i = 0; i < strips && problem.empty(); ++i) {
    const std::size_t first = std::size_t{i} * kRowsPerStrip;
    // The smallest of a full strip, the rows left in the picture and the rows the buffer holds, so
    // neither the pixels nor the buffer are overrun.
    const std::size_t rows =
        std::min({std::size_t{kRowsPerStrip}, logo.height - first, strip_rows});
    // The buffer is reused; without this a short last strip would carry rows of the strip before.
    std::fill(bytes, bytes + strip_size, 0);
    for (std::size_t r = 0; r < rows; ++r) PackRow(logo, first + r, bytes + r * row_bytes);
    // Cleared so that WriteReason cannot report an errno left by some earlier call.
    errno = 0;
    if (TIFFWriteEncodedStrip(tif, i, buffer, strip_size) < 0)
      problem = "strip " + std::to_string(i) + " could not be written" + WriteReason();
  }
  errno = 0;
  if (problem.empty() && TIFFWriteDirectory(tif) != 1)
    problem = "the TIFF directory could not be written" + WriteReason();
  _TIFFfree(buffer);
  return problem;
}

std::string Encode(TIFF* tif, const Logo& logo) {
  ColourMap map = BuildColourMap(logo);
  std::string problem =
      SetFields(tif, logo, map) ? WriteStrips(tif, logo) : "the TIFF fields could not be set";
  errno = 0;
  // TIFFClose returns no result, so the flush is what brings a late write error to light.
  if (problem.empty() && TIFFFlush(tif) != 1)
    problem = "the TIFF could not be written out" + WriteReason();
  return problem;
}

// libtiff seeks back to write a TIFF's directory offset, which a pipe cannot
// do: the TIFF for standard output is made in memory first.
struct MemoryTiff {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
};

// The handle is the MemoryTiff pointer given to TIFFClientOpen, which passes it to each callback.
MemoryTiff& MemoryOf(thandle_t handle) { return *static_cast<MemoryTiff*>(handle); }

tmsize_t MemoryRead(thandle_t handle, void* data, tmsize_t size) {
  MemoryTiff& m = MemoryOf(handle);
  const std::size_t n =
      m.at >= m.bytes.size() ? 0 : std::min(m.bytes.size() - m.at, static_cast<std::size_t>(size));
  std::memcpy(data, m.bytes.data() + m.at, n);
  m.at += n;
  return static_cast<tmsize_t>(n);
}

// Grows the buffer only when the write runs past its end; a write after seeking back replaces
// bytes in place. With 100 bytes held, 4 written at 4 leave the size at 100. The exception is
// caught because it must not pass through libtiff's C code; errno carries the reason to
// WriteReason.
tmsize_t MemoryWrite(thandle_t handle, void* data, tmsize_t size) {
  MemoryTiff& m = MemoryOf(handle);
  const auto n = static_cast<std::size_t>(size);
  try {
    if (m.bytes.size() < m.at + n) m.bytes.resize(m.at + n);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  std::memcpy(m.bytes.data() + m.at, data, n);
  m.at += n;
  return size;
}

// The position may lie beyond the end: the size stays, reads give 0 bytes, and the next write
// fills the gap with zeros.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  MemoryTiff& m = MemoryOf(handle);
  const toff_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? m.bytes.size() : 0;
  m.at = static_cast<std::size_t>(base + offset);
  return m.at;
}

// Nothing to release: the buffer belongs to WriteTiffToStandardOutput, which still needs it after
// TIFFClose.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return MemoryOf(handle).bytes.size(); }
// 0 means no mapping is to be had, so libtiff uses the read callback.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

std::string WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so EIO stands in, and the loop cannot spin for
    // ever.
    if (n <= 0) return std::string("write error: ") + std::strerror(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

mode_t CreationMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The directory entry of a file just renamed, on disk.
std::string SyncDirectoryOf(const std::string& path) {
  // "out.tiff" gives ".", "/out.tiff" gives "/", and "a/out.tiff" gives "a".
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  // Kept before close, which may change errno.
  const int error = errno;
  if (fd >= 0) close(fd);
  if (!synced) return path + ": its directory cannot be written out: " + std::strerror(error);
  return {};
}

}  // namespace

std::string WriteTiff(const Logo& logo, const std::string& path) {
  // Beside the final name, because rename cannot cross file systems; mkstemp replaces the X's in
  // place.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return path + ": cannot be created: " + std::strerror(errno);
  // mkstemp creates the file with mode 0600; this gives it the mode of an ordinarily created file.
  fchmod(fd, CreationMode());

  TIFF* tif = TIFFFdOpen(fd, temp.c_str(), "w");
  if (tif == nullptr) {
    // libtiff takes the descriptor over only when the open succeeds.
    close(fd);
    unlink(temp.c_str());
    return path + ": libtiff cannot open it for writing";
  }
  std::string problem = Encode(tif, logo);
  // On disk before it has its name, and the name on disk after.
  if (problem.empty() && fsync(fd) != 0)
    problem = std::string("cannot be written out: ") + std::strerror(errno);
  TIFFClose(tif);  // also closes fd
  if (problem.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
    problem = std::string("cannot be renamed into place: ") + std::strerror(errno);
  // The temporary name is gone after the rename, so a failed directory sync is reported with the
  // new file left in place.
  if (problem.empty()) return SyncDirectoryOf(path);
  if (!problem.empty()) {
    unlink(temp.c_str());
    return path + ": " + problem;
  }
  return {};
}

std::string WriteTiffToStandardOutput(const Logo& logo) {
  MemoryTiff memory;
  TIFF* tif = TIFFClientOpen("standard output", "w", &memory, MemoryRead, MemoryWrite, MemorySeek,
                             MemoryClose, MemorySize, NoMap, NoUnmap);
  if (tif == nullptr) return "standard output: libtiff cannot open it for writing";
  const std::string problem = Encode(tif, logo);
  // Closed before the buffer is used and while memory still exists, as closing may call the
  // callbacks again.
  TIFFClose(tif);
  if (!problem.empty()) return "standard output: " + problem;
  if (std::string failed = WriteAll(STDOUT_FILENO, memory.bytes); !failed.empty())
    return "standard output: " + failed;
  return {};
}

}  // namespace orbm2tiff
