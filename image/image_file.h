// The BIOS image, opened once for reading and writing, with positioned I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/status.h"
#include "lzh/file_handle.h"

namespace tolvex {

struct ImageFile {
  FileHandle stream;
  std::string name;
  std::uint32_t size = 0;     // file size when opened
  bool write_failed = false;  // a write fell short: the image must not be kept
};

// Opens path for reading and writing ("r+b"); nothing when that fails.
std::optional<ImageFile> OpenImage(const std::string& path);

// The same for reading only: for the checks and listings that never write,
// so that a read-only image (or directory) is no obstacle.
std::optional<ImageFile> OpenImageForReading(const std::string& path);

// Reads out.size() bytes at offset. Bytes past the end of the file (or after
// a failed read) read as 0xFF, the value of erased flash. Gives the number of
// bytes that really came from the file.
std::size_t ReadAt(ImageFile& image, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes the bytes at offset. A short write (or one outside the file) fails
// and marks the image, so that the run's final flush fails too.
Status WriteAt(ImageFile& image, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// Pushes buffered writes to the file; fails when that fails or when any
// write since the image was opened did.
Status FlushImage(ImageFile& image);

}  // namespace tolvex
