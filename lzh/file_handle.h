// An owned C stream: closed when the handle goes.
#pragma once

#include <cstdio>
#include <memory>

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

}  // namespace tolvex
