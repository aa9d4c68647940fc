// The microcode package reader and the merge and removal of updates over
// arbitrary bytes: no crash, no hang, and the checks the operations rely on.
// Every update a package yields is one an image may take (2048 bytes, header
// version 1, words summing to 0); a merge or removal keeps every block that
// is no update (in a table's slots: every one that is not empty) where it
// was, never grows the set by more than the package, and the module rebuilt
// around the edited set reads back in its form with the same updates.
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
#include "microcode/microcode_table.h"
#include "microcode/microcode_update.h"

namespace {

using tolvex::MicrocodeUpdate;

[[noreturn]] void Broken(const char* what) { tolvex::fuzz::Fault("microcode: %s", what); }

// The blocks that are no updates and that no edit may touch: in a table's
// slots the empty ones are left out (an add fills them).
std::vector<std::size_t> Kept(const std::vector<MicrocodeUpdate>& blocks,
                              tolvex::MicrocodeForm form) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool empty =
        form == tolvex::MicrocodeForm::kOffsetTable && tolvex::IsEmptySlot(blocks[i]);
    if (!tolvex::IsUpdate(blocks[i]) && !empty) at.push_back(i);
  }
  return at;
}

std::vector<std::vector<std::uint8_t>> Updates(const std::vector<MicrocodeUpdate>& blocks) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const MicrocodeUpdate& b : blocks)
    if (tolvex::IsUpdate(b)) out.push_back(b.bytes);
  return out;
}

void CheckEdit(const tolvex::UpdateEdit& edit, std::span<const std::uint8_t> data,
               const tolvex::MicrocodeBlocks& module, std::size_t added_at_most) {
  const std::vector<MicrocodeUpdate>& before = module.blocks;
  if (edit.updates.size() > before.size() + added_at_most) Broken("the set grew too much");
  if (module.form == tolvex::MicrocodeForm::kOffsetTable) {
    // Slots stay where they are: a kept block has its place and its bytes.
    for (const std::size_t i : Kept(before, module.form))
      if (i >= edit.updates.size() || edit.updates[i].bytes != before[i].bytes)
        Broken("a slot that is no update changed");
  } else if (Kept(edit.updates, module.form).size() != Kept(before, module.form).size()) {
    Broken("a block that is no update moved");
  }
  for (const tolvex::UpdateChange& change : edit.changes)
    if (tolvex::DescribeChange(change).empty()) Broken("a change without a line");

  std::vector<std::uint8_t> rebuilt(data.begin(), data.end());
  if (!tolvex::RebuildMicrocodeModule(rebuilt, module, edit.updates)) {
    if (module.form != tolvex::MicrocodeForm::kOffsetTable) Broken("blocks that cannot be joined");
    return;  // a table whose offsets would pass FFFEh
  }
  const tolvex::MicrocodeBlocks back = tolvex::SplitMicrocodeModule(rebuilt);
  if (module.form == tolvex::MicrocodeForm::kBlocks) {
    if (rebuilt.size() != edit.updates.size() * tolvex::kUpdateSize)
      Broken("the module is not whole blocks");
    return;
  }
  if (back.form != tolvex::MicrocodeForm::kOffsetTable) Broken("the rebuilt table is no table");
  if (Updates(back.blocks) != Updates(edit.updates)) Broken("the rebuilt table lost an update");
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
  if (module.form == tolvex::MicrocodeForm::kBlocks &&
      module.blocks.size() * tolvex::kUpdateSize + module.trailing_bytes != module_bytes.size())
    Broken("the split lost bytes");
  const tolvex::UpdateEdit merged =
      tolvex::MergeUpdates(module.blocks, package.updates, force, module.form);
  CheckEdit(merged, module_bytes, module, package.updates.size());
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
    const tolvex::UpdateEdit removed = tolvex::RemoveUpdates(module.blocks, selector, module.form);
    CheckEdit(removed, module_bytes, module, 0);
    if (module.form == tolvex::MicrocodeForm::kBlocks &&
        removed.updates.size() + removed.changes.size() != module.blocks.size())
      Broken("a removal lost or made blocks");
    if (Updates(removed.updates).size() + removed.changes.size() != Updates(module.blocks).size())
      Broken("a removal lost or made updates");
  }
  return 0;
}
