/*
 * Loads a named file into memory in one piece and hands the bytes to tolvex::ReadLogo for
 * decoding. Failure at either stage comes back as a problem text that starts with the path, and
 * the logo counts only when that text is empty.
 */
#include "logo2tiff/logo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "logo2tiff/file_places.h"

namespace orbm2tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

std::string Failed(const std::string& path, const std::string& what) { return path + ": " + what; }

bool ReadWholeFile(const std::string& path, Bytes& bytes, std::string& problem) {
  InputOpening opening = OpenRegularInput(path);
  // Owns the stream from here on, so each early return below closes it.
  std::unique_ptr<std::FILE, FileCloser> in(opening.file);
  if (!in) {
    problem = std::move(opening.problem);
    return false;
  }
  if (fseeko(in.get(), 0, SEEK_END) != 0) {
    problem = Failed(path, "cannot tell its size");
    return false;
  }
  const off_t size = ftello(in.get());
  // The size was found by seeking to the end; without going back, fread would get nothing.
  std::rewind(in.get());
  if (size < 0) {
    problem = Failed(path, "cannot tell its size");
    return false;
  }
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    problem = Failed(path, "not enough memory for its " + std::to_string(size) + " bytes");
    return false;
  }
  // A file that shrank since it was measured gives fewer bytes and is refused, not decoded in
  // part.
  if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
    problem = Failed(path, std::string("read failed: ") + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

LogoRead ReadLogoFile(const std::string& path) {
  LogoRead read;
  Bytes bytes;
  if (!ReadWholeFile(path, bytes, read.problem)) return read;
  tolvex::LogoReading reading = tolvex::ReadLogo(bytes);
  if (!reading.problem.empty()) {
    // ReadLogo sees only bytes, so the path is added here; ReadWholeFile's problems already carry
    // it.
    read.problem = Failed(path, reading.problem);
    return read;
  }
  read.logo = std::move(reading.logo);
  return read;
}

}  // namespace orbm2tiff
