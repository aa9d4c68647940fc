#include "base/work_file.h"

#include <cstdio>
#include <utility>

namespace tolvex {

WorkFile::~WorkFile() {
  // A missing file is no error: the work may never have made it.
  if (!path_.empty()) std::remove(path_.c_str());
}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) std::remove(path_.c_str());
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

}  // namespace tolvex
