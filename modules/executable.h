// DOS executables: what lies after the header is the code to add.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"

namespace tolvex {

inline constexpr std::size_t kHeaderParagraphsOffset = 8;  // header size in 16-byte units
inline constexpr std::uint32_t kParagraph = 16;

// Where the load image begins: the header word at 8 times 16, or the end of
// a file too short to hold that word.
std::uint64_t LoadImageOffset(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size);

// Copies every byte after the header of program into out, created anew.
// The size fields of the header are not used: overlays go in too.
Status StripExecutableHeader(const std::string& program, const std::string& out);

enum class ProgramExtraction {
  kOpenError,      // the program cannot be opened
  kEmpty,          // the program file is empty
  kNotExecutable,  // it does not begin with "MZ"
  kWriteError,     // the work file could not be written
  kDone,           // work file written (possibly empty)
};

// Extracts the load image of a default program into its work file. With
// create_when_not_mz the work file is created (and stays empty) even when
// the program is no executable.
ProgramExtraction ExtractProgram(const std::string& program, const std::string& work,
                                 bool create_when_not_mz);

}  // namespace tolvex
