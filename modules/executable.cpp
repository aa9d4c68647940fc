/*
 * Finds where a DOS program's load image starts and copies the rest of the file from there. Both
 * copying functions read a prefix, get the offset from LoadImageOffset and leave the copy to
 * CopyFileTail; only ExtractProgram tests for "MZ" first.
 */
#include "modules/executable.h"

#include <vector>

#include "base/bytes.h"
#include "lzh/file_handle.h"
#include "modules/file_bytes.h"

namespace tolvex {
namespace {

bool BeginsWithMz(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

}  // namespace

std::uint64_t LoadImageOffset(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size) {
  // Returning the file size makes the later tail copy start at the end, so it copies nothing.
  // Otherwise a header word of 0x20 gives offset 512.
  if (first_bytes.size() < kHeaderParagraphsOffset + 2) return file_size;
  return std::uint64_t{LoadLe16(first_bytes, kHeaderParagraphsOffset)} * kParagraph;
}

Status StripExecutableHeader(const std::string& program, const std::string& out) {
  const auto size = FileSizeOf(program);
  if (!size) return Failure("Can't open " + program);
  const std::vector<std::uint8_t> first = ReadFilePrefix(program, kCopyPiece);
  return CopyFileTail(program, LoadImageOffset(first, *size), out);
}

ProgramExtraction ExtractProgram(const std::string& program, const std::string& work,
                                 bool create_when_not_mz) {
  const FileHandle file = OpenFile(program.c_str(), "rb");
  if (!file) return ProgramExtraction::kOpenError;
  const std::vector<std::uint8_t> first = ReadPrefix(file.get(), kCopyPiece);
  if (first.empty()) return ProgramExtraction::kEmpty;
  if (!BeginsWithMz(first)) {
    // Without the flag the work file keeps its earlier contents, which the caller may still use.
    if (create_when_not_mz && !WriteWholeFile(work, {})) return ProgramExtraction::kWriteError;
    return ProgramExtraction::kNotExecutable;
  }
  const auto size = FileSizeOf(file.get());
  if (!CopyFileTail(program, LoadImageOffset(first, size.value_or(0)), work))
    return ProgramExtraction::kWriteError;
  return ProgramExtraction::kDone;
}

}  // namespace tolvex
