// A work file with a fixed name that lives as long as its owner: removed
// when the object goes out of scope, on every path out, a fatal error
// included, and on an interrupt. Keep() hands the file on (renamed away, or
// left for the user).
#pragma once

#include <string>

namespace tolvex {

class WorkFile {
 public:
  explicit WorkFile(std::string path);
  ~WorkFile();
  WorkFile(WorkFile&& other) noexcept;
  WorkFile& operator=(WorkFile&& other) noexcept;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const std::string& path() const { return path_; }
  void Keep();

 private:
  void Remove();

  std::string path_;  // empty: nothing to remove
  int signal_guard_;  // the interrupt path's entry for path_
};

}  // namespace tolvex
