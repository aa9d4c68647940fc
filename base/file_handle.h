// An owned C stream: closed when the handle goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/new_file.h"

namespace tolvex {

struct FileCloser {
  void operator()(std::FILE* stream) const {
    if (stream != nullptr) std::fclose(stream);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline FileHandle OpenFile(const char* path, const char* mode) {
  return FileHandle(std::fopen(path, mode));
}

// A file made anew (CreateFileAnew: a planted link replaced, never followed),
// as a stream of mode "wb" or "w+b"; no stream, and the reason, when it
// cannot be made.
struct NewStream {
  FileHandle stream;
  Status status;
};
inline NewStream CreateStream(const std::string& path, const char* mode = "wb") {
  NewStream result;
  result.stream.reset(CreateStreamAnew(path, mode, result.status));
  return result;
}

}  // namespace tolvex
