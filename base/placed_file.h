// A file that appears under its name only when it is complete: written under
// a temporary name in the target's own directory (so the rename never
// crosses file systems), synced, renamed over the target, and the directory
// synced. It gets mode 0666 less the umask, as a file the user made would.
// Until it is placed the temporary file goes on every path out, an
// interrupt included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "base/status.h"

namespace tolvex {

class PlacedFile {
 public:
  // Makes the temporary file beside target; status() says whether it could.
  // With mode the file gets those permission bits instead of the user's.
  explicit PlacedFile(std::string target, std::optional<unsigned> mode = std::nullopt);
  ~PlacedFile();
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

  const Status& status() const { return status_; }
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temp_; }

  // Appends bytes; the first failure is kept and every later call fails.
  Status Write(std::span<const std::uint8_t> bytes);
  // Every byte of the file at path, appended.
  Status WriteCopyOf(const std::string& path);
  // Synced, closed, renamed over the target, the directory synced.
  Status Place();

  // Place in steps, for files placed together (PlacedBatch) that share the
  // waits: StartSync hands the bytes to the disk without waiting for them,
  // Sync waits until they are there (files of a batch on threads of their
  // own, each touching only itself), Rename closes the file and gives it its
  // name. Its directory is then the caller's to sync.
  void StartSync();
  Status Sync();
  Status Rename();

 private:
  Status Fail(Status why);

  std::string target_;
  std::string temp_;  // empty once placed or never made
  int fd_ = -1;
  int signal_guard_;
  Status status_;
};

// The directory that holds target, synced: its new names are on disk.
Status SyncDirectoryOf(const std::string& target);

// The whole file in one step.
Status PlaceFile(const std::string& target, std::span<const std::uint8_t> bytes,
                 std::optional<unsigned> mode = std::nullopt);

}  // namespace tolvex
