#include "modules/file_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/checked_io.h"
#include "base/fatal_error.h"
#include "base/file_handle.h"
#include "lzh/module_codec.h"

namespace tolvex {

// The size is set only on success.
Status RegularFileSize(const std::string& path, std::uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Failure("not a regular file");
  size = static_cast<std::uint64_t>(info.st_size);
  return Ok();
}

std::optional<std::uint64_t> SizeIfPresent(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    FatalError(IoFailure("Can't examine", path, errno));
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

Status ReadFileBytes(const std::string& path, std::size_t count, std::vector<std::uint8_t>& bytes) {
  const FileHandle file = OpenFile(path.c_str(), "rb");
  if (!file) return Failure(std::strerror(errno));
  bytes = ReadPrefix(file.get(), count);
  // The count normally comes from an earlier size query, so a short read means the file changed;
  // bytes then holds what was read.
  if (bytes.size() != count) return Failure("shorter than it was a moment ago");
  return Ok();
}

// Unlike the path overload, this does not check that the stream is a regular file.
std::optional<std::uint64_t> FileSizeOf(std::FILE* stream) {
  struct stat info {};
  if (stream == nullptr || ::fstat(::fileno(stream), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::vector<std::uint8_t> ReadWholeStream(std::FILE* stream, const std::string& name) {
  const std::string too_large =
      name + " is larger than the " + std::to_string(kMaxDecodedSize >> 20) + " MB a module holds";
  const auto size = FileSizeOf(stream);
  if (size && *size > kMaxDecodedSize) FatalError(too_large);
  std::vector<std::uint8_t> bytes = ReadPrefix(stream, kMaxDecodedSize + std::size_t{1});
  if (bytes.size() > kMaxDecodedSize) FatalError(too_large);
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  const FileHandle file = OpenFile(path.c_str(), "rb");
  if (!file) FatalError(IoFailure("Can't open", path, errno));
  return ReadWholeStream(file.get(), path);
}

std::vector<std::uint8_t> ReadPrefix(std::FILE* stream, std::size_t max) {
  if (stream == nullptr) return {};
  SeekOrStop(stream, 0);
  // Piece by piece: the bound lies far above most files, and memory for all
  // of it would be filled for nothing.
  constexpr std::size_t kPiece = 0x4000;
  std::vector<std::uint8_t> bytes;
  // A max of 40000 is read as 16384, 16384 and 7232 bytes; a short piece marks the end of the
  // file.
  while (bytes.size() < max) {
    const std::size_t at = bytes.size();
    const std::size_t want = std::min(kPiece, max - at);
    bytes.resize(at + want);
    const std::size_t got = ReadOrStop(bytes.data() + at, want, stream);
    bytes.resize(at + got);
    if (got < want) break;
  }
  SeekOrStop(stream, 0);
  return bytes;
}

}  // namespace tolvex
