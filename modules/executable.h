// DOS executables: what lies after the header is the code to add.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace tolvex {

inline constexpr std::size_t kHeaderParagraphsOffset = 8;  // header size in 16-byte units
inline constexpr std::uint32_t kParagraph = 16;

// Where the load image begins: the header word at 8 times 16, or the end of
// a file too short to hold that word.
std::uint64_t LoadImageOffset(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size);

// Every byte after the header of the program's bytes. The size fields of
// the header are not used: overlays go in too.
std::span<const std::uint8_t> LoadImage(std::span<const std::uint8_t> program);

enum class ProgramExtraction {
  kOpenError,      // there is no such program
  kEmpty,          // the program file is empty
  kNotExecutable,  // it does not begin with "MZ"
  kDone,           // load_image holds the bytes after its header (possibly none)
};

struct ExtractedProgram {
  ProgramExtraction outcome = ProgramExtraction::kOpenError;
  std::vector<std::uint8_t> load_image;
};

// The load image of a default program. A program that exists but cannot be
// read is a fatal stop.
ExtractedProgram ExtractProgram(const std::string& program);

}  // namespace tolvex
