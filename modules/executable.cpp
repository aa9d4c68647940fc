#include "modules/executable.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/bytes.h"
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

std::span<const std::uint8_t> LoadImage(std::span<const std::uint8_t> program) {
  const std::uint64_t offset = LoadImageOffset(program, program.size());
  if (offset >= program.size()) return {};
  return program.subspan(static_cast<std::size_t>(offset));
}

ExtractedProgram ExtractProgram(const std::string& program) {
  ExtractedProgram result;
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 && errno == ENOENT) return result;
  const std::vector<std::uint8_t> bytes = ReadWholeFile(program);
  if (bytes.empty()) {
    result.outcome = ProgramExtraction::kEmpty;
  } else if (!BeginsWithMz(bytes)) {
    result.outcome = ProgramExtraction::kNotExecutable;
  } else {
    result.outcome = ProgramExtraction::kDone;
    const std::span<const std::uint8_t> image = LoadImage(bytes);
    result.load_image.assign(image.begin(), image.end());
  }
  return result;
}

}  // namespace tolvex
