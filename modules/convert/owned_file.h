// A C stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>

namespace tolvex {

struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using OwnedFile = std::unique_ptr<std::FILE, StreamCloser>;

}  // namespace tolvex
