#include "modules/file_bytes.h"

#include <sys/stat.h>

#include "lzh/file_handle.h"

namespace tolvex {

std::optional<std::uint64_t> FileSizeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint64_t> FileSizeOf(std::FILE* stream) {
  struct stat info {};
  if (stream == nullptr || ::fstat(::fileno(stream), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::vector<std::uint8_t> ReadPrefix(std::FILE* stream, std::size_t max) {
  std::vector<std::uint8_t> bytes(max);
  if (stream == nullptr || std::fseek(stream, 0, SEEK_SET) != 0) return {};
  bytes.resize(std::fread(bytes.data(), 1, max, stream));
  std::fseek(stream, 0, SEEK_SET);
  return bytes;
}

std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t max) {
  const FileHandle file = OpenFile(path.c_str(), "rb");
  return ReadPrefix(file.get(), max);
}

Status CopyFileTail(const std::string& from, std::uint64_t offset, const std::string& to) {
  const FileHandle in = OpenFile(from.c_str(), "rb");
  if (!in) return Failure("Can't open " + from);
  NewStream made = CreateStream(to);
  if (!made.stream) return made.status;
  FileHandle out = std::move(made.stream);
  const auto size = FileSizeOf(in.get());
  if (size && offset < *size) {
    if (std::fseek(in.get(), static_cast<long>(offset), SEEK_SET) != 0)
      return Failure("Can't read " + from);
    std::vector<std::uint8_t> piece(kCopyPiece);
    for (;;) {
      const std::size_t got = std::fread(piece.data(), 1, piece.size(), in.get());
      if (got == 0) break;
      if (std::fwrite(piece.data(), 1, got, out.get()) != got) return Failure("Can't write " + to);
    }
  }
  if (std::fclose(out.release()) != 0) return Failure("Can't write " + to);
  return Ok();
}

Status WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  NewStream made = CreateStream(path);
  if (!made.stream) return made.status;
  FileHandle out = std::move(made.stream);
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  if (std::fclose(out.release()) != 0 || !written) return Failure("Can't write " + path);
  return Ok();
}

}  // namespace tolvex
