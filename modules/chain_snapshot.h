// The compressed area as it was before an add removed modules, so that an
// add that fails afterwards can put them back.
#pragma once

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "modules/run_state.h"

namespace tolvex {

struct ChainSnapshot {
  bool taken = false;
  bool written_before = false;  // the run's image_written before this option
  std::uint32_t start = 0;
  std::vector<std::uint8_t> bytes;
};

// Keeps chain_start..area_end once per option, before its first removal.
void TakeSnapshot(ChainSnapshot& snapshot, RunContext& run);

// Writes the kept bytes back and restores image_written; nothing when no
// snapshot was taken.
Status RestoreSnapshot(const ChainSnapshot& snapshot, RunContext& run);

}  // namespace tolvex
