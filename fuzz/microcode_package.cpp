// The microcode package reader and the merge and removal of updates over
// arbitrary bytes: no crash, no hang, and the checks the operations rely on.
// Every update a package yields is one an image may take (2048 bytes, header
// version 1, words summing to 0); a merge or removal keeps every block that
// is no update, never grows the set by more than the package, and joins to
// whole blocks.
//
// Input: byte 0 holds the flags (bit 0: force), bytes 1-2 (little endian) the
// length of the module part, then the module's data, then the package file.
#include "microcode/microcode_package.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/support/fatal.h"
#include "microcode/microcode_blocks.h"
#include "microcode/microcode_merge.h"
#include "microcode/microcode_update.h"

namespace {

using tolvex::MicrocodeUpdate;

[[noreturn]] void Broken(const char* what) { tolvex::fuzz::Fault("microcode: %s", what); }

std::size_t OtherBlocks(const std::vector<MicrocodeUpdate>& blocks) {
  std::size_t n = 0;
  for (const MicrocodeUpdate& b : blocks) n += tolvex::IsUpdate(b) ? 0 : 1;
  return n;
}

void CheckEdit(const tolvex::UpdateEdit& edit, const std::vector<MicrocodeUpdate>& module,
               std::size_t added_at_most) {
  if (edit.updates.size() > module.size() + added_at_most) Broken("the set grew too much");
  if (OtherBlocks(edit.updates) != OtherBlocks(module)) Broken("a block that is no update moved");
  if (tolvex::JoinMicrocodeModule(edit.updates).size() != edit.updates.size() * tolvex::kUpdateSize)
    Broken("the module is not whole blocks");
  for (const tolvex::UpdateChange& change : edit.changes)
    if (tolvex::DescribeChange(change).empty()) Broken("a change without a line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool force = (data[0] & 1) != 0;
  const std::size_t module_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::span<const std::uint8_t> module_bytes(data + 3, module_size);
  const std::span<const std::uint8_t> package_bytes(data + 3 + module_size, size - 3 - module_size);

  const tolvex::UpdatePackage package = tolvex::ReadUpdatePackage(package_bytes);
  if (!package.status && !package.updates.empty()) Broken("a refused package kept updates");
  for (const MicrocodeUpdate& u : package.updates)
    if (!tolvex::CheckUpdate(u.bytes) || !u.sum_valid || !tolvex::IsUpdate(u))
      Broken("an accepted update fails the checks");

  const tolvex::MicrocodeBlocks module = tolvex::SplitMicrocodeModule(module_bytes);
  if (module.blocks.size() * tolvex::kUpdateSize + module.trailing_bytes != module_bytes.size())
    Broken("the split lost bytes");
  const tolvex::UpdateEdit merged = tolvex::MergeUpdates(module.blocks, package.updates, force);
  CheckEdit(merged, module.blocks, package.updates.size());
  if (merged.changes.size() < package.updates.size()) Broken("an update without a change");

  // A selector spelled from the package's first bytes, and one from the
  // first update when there is one.
  const std::string spelled(reinterpret_cast<const char*>(package_bytes.data()),
                            std::min<std::size_t>(package_bytes.size(), 12));
  std::vector<tolvex::UpdateSelector> selectors;
  if (auto s = tolvex::ParseUpdateSelector(spelled)) selectors.push_back(*s);
  if (!module.blocks.empty())
    selectors.push_back({module.blocks[0].cpuid, module.blocks[0].processor_flags});
  for (const tolvex::UpdateSelector& selector : selectors) {
    const tolvex::UpdateEdit removed = tolvex::RemoveUpdates(module.blocks, selector);
    CheckEdit(removed, module.blocks, 0);
    if (removed.updates.size() + removed.changes.size() != module.blocks.size())
      Broken("a removal lost or made blocks");
  }
  return 0;
}
