/*
 * Edits a list of microcode updates in memory and records what happened to each one. A merge runs
 * the package's updates one by one against the list as the earlier ones left it, while a removal
 * walks the list from the back. Both take blocks out according to the module's form and, for
 * slots, finally trim the tail against the original list. A refusal neither stops the merge nor
 * undoes earlier steps, so Refused() has to be asked before the resulting list is used.
 */
#include "microcode/microcode_merge.h"

#include <algorithm>

#include "base/hex_text.h"

namespace tolvex {
namespace {

std::string Hex2(std::uint32_t value) { return HexDigits(value, 2); }

std::string Hex4(std::uint32_t value) { return HexDigits(value, 4); }

bool SameProcessor(const MicrocodeUpdate& block, std::uint32_t cpuid, std::uint32_t flags) {
  return IsUpdate(block) && block.cpuid == cpuid && FlagsOverlap(block.processor_flags, flags);
}

UpdateChange Change(UpdateAction action, const MicrocodeUpdate& update) {
  UpdateChange change;
  change.action = action;
  change.update = update;
  return change;
}

// Takes block i out: erased from the blocks, emptied in a slot.
void TakeOut(std::vector<MicrocodeUpdate>& blocks, std::size_t i, MicrocodeForm form) {
  // Slots are matched to table entries by position, so erasing one would shift the later updates
  // into other slots.
  if (form == MicrocodeForm::kOffsetTable)
    blocks[i] = EmptySlot();
  else
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
}

// The slots the edit emptied at the end of the table go; empty slots the
// module came with stay.
void DropEmptiedTail(std::vector<MicrocodeUpdate>& slots,
                     const std::vector<MicrocodeUpdate>& before) {
  // From A, B, C, taking out C drops the third slot; from A, B, C, empty it drops nothing, because
  // the last slot was empty before and ends the loop. Slots beyond the old size were added by this
  // edit, so before is not indexed for them.
  while (!slots.empty() && IsEmptySlot(slots.back()) &&
         (slots.size() > before.size() || !IsEmptySlot(before[slots.size() - 1])))
    slots.pop_back();
}

// Merges one package update into the blocks.
void MergeOne(UpdateEdit& edit, const MicrocodeUpdate& update, bool force, MicrocodeForm form) {
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < edit.updates.size(); ++i)
    if (SameProcessor(edit.updates[i], update.cpuid, update.processor_flags)) matches.push_back(i);
  if (matches.empty()) {
    const auto empty = std::find_if(edit.updates.begin(), edit.updates.end(), IsEmptySlot);
    // In the block form an all-zero block is left as it is and the update is appended.
    if (form == MicrocodeForm::kOffsetTable && empty != edit.updates.end())
      *empty = update;
    else
      edit.updates.push_back(update);
    edit.changes.push_back(Change(UpdateAction::kAdded, update));
    return;
  }
  // Every match must equal the update. If one of two matches is identical and the other differs,
  // the revision check below decides.
  const bool identical = std::all_of(matches.begin(), matches.end(), [&](std::size_t i) {
    return edit.updates[i].bytes == update.bytes;
  });
  if (identical) {
    edit.changes.push_back(Change(UpdateAction::kUnchanged, update));
    return;
  }
  const auto highest = std::max_element(matches.begin(), matches.end(), [&](auto a, auto b) {
    return edit.updates[a].revision < edit.updates[b].revision;
  });
  const MicrocodeUpdate& held = edit.updates[*highest];
  // The highest revision among the matches counts, so a lower duplicate cannot let an older update
  // in: against 08 and 10, 09 is refused.
  if (update.revision <= held.revision && !force) {
    UpdateChange refused = Change(UpdateAction::kRefused, update);
    refused.old_revision = held.revision;
    refused.old_flags = held.processor_flags;
    refused.reason = update.revision == held.revision
                         ? "the module holds this revision already"
                         : "the module holds the higher revision " + Hex2(held.revision);
    edit.changes.push_back(refused);
    return;
  }
  // Old revisions and flags are read before the list is changed. An update that replaces several
  // blocks gives one change for each.
  for (const std::size_t i : matches) {
    UpdateChange replaced = Change(UpdateAction::kReplaced, update);
    replaced.old_revision = edit.updates[i].revision;
    replaced.old_flags = edit.updates[i].processor_flags;
    edit.changes.push_back(replaced);
  }
  // The new update takes the place of the first one it replaces.
  edit.updates[matches.front()] = update;
  // Goes from the highest index down so that erasing leaves the lower ones valid, and stops short
  // of the first match, which now holds the new update. With matches 1, 3 and 4, blocks 4 and 3
  // go.
  for (auto it = matches.rbegin(); it + 1 != matches.rend(); ++it) TakeOut(edit.updates, *it, form);
}

bool ReadHex(std::string_view text, std::uint32_t& value) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  // Eight digits are the most that 32 bits hold. Leading zeros count, so nine digits are refused
  // whatever their value.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

}  // namespace

bool UpdateEdit::Refused() const {
  return std::any_of(changes.begin(), changes.end(),
                     [](const UpdateChange& c) { return c.action == UpdateAction::kRefused; });
}

bool UpdateEdit::Changed() const {
  return std::any_of(changes.begin(), changes.end(), [](const UpdateChange& c) {
    return c.action != UpdateAction::kRefused && c.action != UpdateAction::kUnchanged;
  });
}

UpdateEdit MergeUpdates(std::vector<MicrocodeUpdate> module,
                        const std::vector<MicrocodeUpdate>& package, bool force,
                        MicrocodeForm form) {
  UpdateEdit edit;
  edit.updates = module;
  for (const MicrocodeUpdate& update : package) MergeOne(edit, update, force, form);
  if (form == MicrocodeForm::kOffsetTable) DropEmptiedTail(edit.updates, module);
  return edit;
}

std::optional<UpdateSelector> ParseUpdateSelector(std::string_view text) {
  UpdateSelector selector;
  const std::size_t slash = text.find('/');
  // Without a slash, substr takes the whole text. A slash with nothing after it fails in ReadHex,
  // as does a second slash.
  if (!ReadHex(text.substr(0, slash), selector.cpuid)) return std::nullopt;
  if (slash != std::string_view::npos) {
    std::uint32_t flags = 0;
    if (!ReadHex(text.substr(slash + 1), flags)) return std::nullopt;
    selector.flags = flags;
  }
  return selector;
}

UpdateEdit RemoveUpdates(std::vector<MicrocodeUpdate> module, const UpdateSelector& selector,
                         MicrocodeForm form) {
  UpdateEdit edit;
  edit.updates = module;
  // Walking from the back keeps the indices still to visit valid after an erase; inserting at the
  // front puts the changes back in module order.
  for (std::size_t i = edit.updates.size(); i-- > 0;) {
    const MicrocodeUpdate& block = edit.updates[i];
    const bool hit = IsUpdate(block) && block.cpuid == selector.cpuid &&
                     (!selector.flags || FlagsOverlap(block.processor_flags, *selector.flags));
    if (!hit) continue;
    edit.changes.insert(edit.changes.begin(), Change(UpdateAction::kRemoved, block));
    TakeOut(edit.updates, i, form);
  }
  if (form == MicrocodeForm::kOffsetTable) DropEmptiedTail(edit.updates, module);
  return edit;
}

std::string DescribeChange(const UpdateChange& change) {
  const MicrocodeUpdate& u = change.update;
  switch (change.action) {
    case UpdateAction::kAdded:
      return "added " + DescribeUpdate(u);
    case UpdateAction::kRemoved:
      return "removed " + DescribeUpdate(u);
    case UpdateAction::kUnchanged:
      return "unchanged " + DescribeUpdate(u) + ": the module holds the same update";
    case UpdateAction::kRefused:
      return "refused " + DescribeUpdate(u) + ": " + change.reason;
    case UpdateAction::kReplaced:
      break;
  }
  std::string flags = Hex2(u.processor_flags);
  if (change.old_flags != u.processor_flags) flags = Hex2(change.old_flags) + " -> " + flags;
  return "replaced " + Hex4(u.cpuid) + " flags " + flags + " revision " +
         Hex2(change.old_revision) + " -> " + Hex2(u.revision);
}

}  // namespace tolvex
