// Files written together into one directory, each on disk before it has its
// name as a PlacedFile is, with the waits shared: each file's bytes go to the
// disk while the next ones are written, each file is synced once before its
// rename (side by side, so that the waits overlap), and the directory once
// at the end. Until they are placed the temporary files go on every path
// out, an interrupt included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/placed_file.h"
#include "base/status.h"

namespace tolvex {

class PlacedBatch {
 public:
  explicit PlacedBatch(std::string dir);
  ~PlacedBatch();
  PlacedBatch(const PlacedBatch&) = delete;
  PlacedBatch& operator=(const PlacedBatch&) = delete;

  // The whole file name in the directory, complete under a temporary name;
  // a failure to write it leaves nothing of it and the batch goes on. It
  // gets its name by Finish, or earlier with the files before it when
  // enough are waiting.
  Status Write(const std::string& name, std::span<const std::uint8_t> bytes);
  // Every file written so far synced and renamed into place, then the
  // directory synced.
  Status Finish();

  // The first failure to sync or rename a file, or to sync the directory:
  // from then on the batch writes nothing, and the files still waiting are
  // removed (when a sync fails none of the files synced with it is renamed).
  const Status& status() const { return status_; }
  // How many files stand under their names, complete (a directory not yet
  // synced may still lose their names in a crash).
  std::size_t placed() const { return placed_; }

 private:
  Status PlaceWaiting();

  std::string dir_;
  std::vector<std::unique_ptr<PlacedFile>> waiting_;
  std::string last_placed_;  // names the directory when its sync fails
  std::size_t placed_ = 0;
  Status status_;
};

}  // namespace tolvex
