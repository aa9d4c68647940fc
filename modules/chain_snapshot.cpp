/*
 * Copies the module area before an option changes it and writes it back on failure. The first call
 * must precede the first removal, because later calls keep the existing copy.
 */
#include "modules/chain_snapshot.h"

#include "base/bytes.h"

namespace tolvex {

void TakeSnapshot(ChainSnapshot& snapshot, RunContext& run) {
  if (snapshot.taken) return;
  snapshot.taken = true;
  snapshot.written_before = run.image_written;
  snapshot.start = run.layout.chain_start;
  const std::uint32_t end = run.layout.area_end;
  // An area_end at or below the start gives an empty snapshot instead of a wrapped, huge size.
  const std::uint32_t n = end > snapshot.start ? end - snapshot.start : 0;
  const std::span<const std::uint8_t> view = ViewAt(run.image, snapshot.start, n);
  if (view.size() == n) {
    CopyBytesInto(snapshot.bytes, view);
    return;
  }
  snapshot.bytes.assign(n, 0xFF);
  ReadAt(run.image, snapshot.start, snapshot.bytes);
}

Status RestoreSnapshot(const ChainSnapshot& snapshot, RunContext& run) {
  if (!snapshot.taken) return Ok();
  if (Status written = WriteAt(run.image, snapshot.start, snapshot.bytes); !written) return written;
  // Reset only after the write succeeded; a failed restore leaves the flag as it was.
  run.image_written = snapshot.written_before;
  return Ok();
}

}  // namespace tolvex
