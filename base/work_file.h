// A work file with a fixed name that lives as long as its owner: removed
// when the object goes out of scope, on every path out, a fatal error
// included. Keep() hands the file on (renamed away, or left for the user).
#pragma once

#include <string>

namespace tolvex {

class WorkFile {
 public:
  explicit WorkFile(std::string path) : path_(std::move(path)) {}
  ~WorkFile();
  WorkFile(WorkFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkFile& operator=(WorkFile&& other) noexcept;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const std::string& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;  // empty: nothing to remove
};

}  // namespace tolvex
