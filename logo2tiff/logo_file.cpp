#include "logo2tiff/logo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "logo2tiff/le_bytes.h"

namespace orbm2tiff {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

std::string Failed(const std::string& path, const std::string& what) { return path + ": " + what; }

bool ReadExactly(std::FILE* f, std::uint8_t* into, std::size_t count) {
  return std::fread(into, 1, count, f) == count;
}

}  // namespace

LogoRead ReadLogoFile(const std::string& path) {
  LogoRead read;
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    read.problem = Failed(path, std::string("cannot open: ") + std::strerror(errno));
    return read;
  }
  if (fseeko(in.get(), 0, SEEK_END) != 0) {
    read.problem = Failed(path, "cannot tell its size");
    return read;
  }
  const off_t file_size = ftello(in.get());
  std::rewind(in.get());

  std::uint8_t header[kHeaderSize];
  if (file_size < static_cast<off_t>(kHeaderSize) || !ReadExactly(in.get(), header, kHeaderSize)) {
    read.problem = Failed(path, "too short for a logo header");
    return read;
  }
  const int width = LoadSignedLe16(header, kWidthField);
  const int height = LoadSignedLe16(header, kHeightField);
  if (width <= 0 || height <= 0) {
    read.problem = Failed(path, "width " + std::to_string(width) + " and height " +
                                    std::to_string(height) + " do not make a picture");
    return read;
  }
  const std::uint64_t pixel_bytes = std::uint64_t(width) * std::uint64_t(height);
  const std::uint64_t needed = kHeaderSize + pixel_bytes + kPaletteTagSize + kPaletteSize;
  if (static_cast<std::uint64_t>(file_size) < needed) {
    read.problem = Failed(path, std::to_string(width) + " x " + std::to_string(height) +
                                    " logo needs " + std::to_string(needed) +
                                    " bytes, the file has " + std::to_string(file_size));
    return read;
  }

  Logo& logo = read.logo;
  logo.width = static_cast<std::uint32_t>(width);
  logo.height = static_cast<std::uint32_t>(height);
  try {
    logo.pixels.resize(pixel_bytes);
  } catch (const std::bad_alloc&) {
    read.problem = Failed(path, "not enough memory for " + std::to_string(pixel_bytes) + " pixels");
    return read;
  }
  std::uint8_t tag[kPaletteTagSize];
  if (!ReadExactly(in.get(), logo.pixels.data(), logo.pixels.size()) ||
      !ReadExactly(in.get(), tag, sizeof tag) ||
      !ReadExactly(in.get(), logo.palette.data(), logo.palette.size())) {
    read.problem = Failed(path, std::string("read failed: ") + std::strerror(errno));
  }
  return read;
}

}  // namespace orbm2tiff
