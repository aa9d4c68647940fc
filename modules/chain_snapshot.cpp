#include "modules/chain_snapshot.h"

namespace tolvex {

void TakeSnapshot(ChainSnapshot& snapshot, RunContext& run) {
  if (snapshot.taken) return;
  snapshot.taken = true;
  snapshot.written_before = run.image_written;
  snapshot.start = run.layout.chain_start;
  const std::uint32_t end = run.layout.area_end;
  snapshot.bytes.assign(end > snapshot.start ? end - snapshot.start : 0, 0xFF);
  ReadAt(run.image, snapshot.start, snapshot.bytes);
}

Status RestoreSnapshot(const ChainSnapshot& snapshot, RunContext& run) {
  if (!snapshot.taken) return Ok();
  if (Status written = WriteAt(run.image, snapshot.start, snapshot.bytes); !written) return written;
  run.image_written = snapshot.written_before;
  return Ok();
}

}  // namespace tolvex
