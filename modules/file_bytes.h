// Byte-level file helpers of the module operations and the modes above them: sizes, whole files and
// prefixes, with the reason when a file cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace tolvex {

inline constexpr std::size_t kCopyPiece = 32768;  // bytes moved per read/write

// Size of a regular file, or the reason when there is none: the system's
// words ("No such file or directory") or "not a regular file".
Status RegularFileSize(const std::string& path, std::uint64_t& size);

// Size of a file that may be absent: nothing when no regular file has
// that name. A name that cannot be looked at for another reason (EIO,
// EACCES) is a fatal stop naming it and the reason: it is never taken for a
// file that is not there.
std::optional<std::uint64_t> SizeIfPresent(const std::string& path);

// The first count bytes of the file; fails with the system's reason when it
// cannot be opened, or when it holds fewer bytes.
Status ReadFileBytes(const std::string& path, std::size_t count, std::vector<std::uint8_t>& bytes);
std::optional<std::uint64_t> FileSizeOf(std::FILE* stream);

// Every byte of the file at path, or of the open stream from its start. A
// file that cannot be opened or read, or one larger than a module can hold
// (kMaxDecodedSize), is a fatal stop naming it and the reason: it is never
// taken for an empty one.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
std::vector<std::uint8_t> ReadWholeStream(std::FILE* stream, const std::string& name);

// Up to max bytes from offset 0 of the stream; fewer at its end.
std::vector<std::uint8_t> ReadPrefix(std::FILE* stream, std::size_t max);

}  // namespace tolvex
