// The BIOS image as the run holds it: the whole file in memory, read once.
// Every operation reads and writes these bytes; only the commit puts them on
// disk, so no change reaches the image (or its copy) before the run is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace tolvex {

struct ImageBytes {
  std::string name;
  std::vector<std::uint8_t> bytes;  // the image; its length never changes
  std::uint32_t size = 0;           // bytes.size(), as image offsets count
  bool write_failed = false;        // a write fell outside: the image must not be kept
};

// The image made of bytes (at most 4 GB less one: offsets are 32-bit).
ImageBytes ImageInMemory(std::vector<std::uint8_t> bytes, std::string name);

// Reads out.size() bytes at offset. Bytes past the end of the image read as
// 0xFF, the value of erased flash. Gives the number of bytes that really
// came from the image.
std::size_t ReadAt(const ImageBytes& image, std::uint64_t offset, std::span<std::uint8_t> out);

// The n bytes at offset as they lie in the image, without a copy, when all of
// them lie inside it; otherwise an empty span (ReadAt gives such a stretch).
std::span<const std::uint8_t> ViewAt(const ImageBytes& image, std::uint64_t offset,
                                     std::uint64_t n);

// Writes the bytes at offset. A write that would reach past the end fails,
// writes nothing and marks the image, so that the run's final check fails too.
Status WriteAt(ImageBytes& image, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// Fails when any write since the image was read did.
Status FlushImage(const ImageBytes& image);

}  // namespace tolvex
