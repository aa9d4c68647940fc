#include "base/placed_batch.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "base/signal_cleanup.h"

namespace tolvex {
namespace {

// Files waiting for their rename, each with an open descriptor and a place
// in the interrupt table; the rest of the table is left to the others.
constexpr std::size_t kMostWaiting = kSignalGuards - 8;

// A sync quicker than this kept no one waiting (a file system in memory):
// the others are quick too, and threads would cost more than they save.
constexpr std::chrono::microseconds kQuickSync{200};

// Each sync waits for the disk, milliseconds on a busy one: side by side the
// waits overlap. A thread that cannot be had leaves its file to this one.
void SyncSideBySide(const std::vector<std::unique_ptr<PlacedFile>>& files) {
  if (files.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  (void)files.front()->Sync();
  bool side_by_side = std::chrono::steady_clock::now() - start >= kQuickSync;
#ifndef __linux__
  side_by_side = false;
#endif
  std::vector<std::thread> syncs;
  syncs.reserve(files.size());
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (side_by_side) {
      try {
        syncs.emplace_back([&file = *files[i]] { (void)file.Sync(); });
        continue;
      } catch (const std::system_error&) {
      }
    }
    (void)files[i]->Sync();
  }
  for (std::thread& sync : syncs) sync.join();
}

}  // namespace

PlacedBatch::PlacedBatch(std::string dir) : dir_(std::move(dir)) {}

PlacedBatch::~PlacedBatch() = default;

Status PlacedBatch::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
  if (!status_) return status_;
  if (waiting_.size() >= kMostWaiting) {
    if (Status placed = PlaceWaiting(); !placed) return placed;
  }
  auto file = std::make_unique<PlacedFile>((std::filesystem::path(dir_) / name).string());
  if (Status written = file->Write(bytes); !written) return written;
  file->StartSync();
  waiting_.push_back(std::move(file));
  return Ok();
}

Status PlacedBatch::PlaceWaiting() {
  if (!status_) {
    waiting_.clear();
    return status_;
  }
  SyncSideBySide(waiting_);
  // A disk that failed one of them gets none of their renames.
  for (const std::unique_ptr<PlacedFile>& file : waiting_)
    if (status_ && !file->status()) status_ = file->status();
  for (const std::unique_ptr<PlacedFile>& file : waiting_) {
    if (status_) status_ = file->Rename();
    if (!status_) break;
    ++placed_;
    last_placed_ = file->target();
  }
  waiting_.clear();  // what was not placed is removed
  return status_;
}

Status PlacedBatch::Finish() {
  if (Status placed = PlaceWaiting(); !placed) return placed;
  if (!last_placed_.empty()) status_ = SyncDirectoryOf(last_placed_);
  last_placed_.clear();
  return status_;
}

}  // namespace tolvex
