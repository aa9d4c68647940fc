// The temporary archive of a compression in progress: a uniquely named file
// in the current directory that goes with the object unless it was renamed
// into place. An interrupt removes it too.
#pragma once

#include <cstdio>
#include <string>

#include "base/status.h"

namespace tolvex {

class TempArchive {
 public:
  // Creates the file, open for reading and writing as bytes; stream() is
  // nullptr when no such file can be made.
  TempArchive();
  ~TempArchive();
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;

  std::FILE* stream() const { return stream_; }
  // Closes the stream; fails when closing reports an error.
  Status Close();
  // Replaces path with the archive; fails (the archive still to be removed)
  // when the old file cannot be removed or the rename fails.
  Status MoveTo(const std::string& path);

 private:
  std::FILE* stream_ = nullptr;
  std::string name_;  // empty when there is nothing to remove
  int signal_guard_;
};

}  // namespace tolvex
