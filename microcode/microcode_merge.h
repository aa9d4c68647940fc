// Editing the update set of a microcode module: merging the updates of a
// package by processor signature and flags, and taking updates out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "microcode/microcode_table.h"
#include "microcode/microcode_update.h"

namespace tolvex {

enum class UpdateAction { kAdded, kReplaced, kUnchanged, kRefused, kRemoved };

struct UpdateChange {
  UpdateAction action = UpdateAction::kAdded;
  MicrocodeUpdate update;          // the package's update; for kRemoved the one taken out
  std::uint32_t old_revision = 0;  // kReplaced, kRefused: the module's update
  std::uint32_t old_flags = 0;     // kReplaced, kRefused
  std::string reason;              // kRefused
};

struct UpdateEdit {
  std::vector<MicrocodeUpdate> updates;  // the module's blocks afterwards, in order
  std::vector<UpdateChange> changes;     // one per update of the package (or removed)
  bool Refused() const;                  // some update was refused: nothing may change
  bool Changed() const;                  // the blocks differ from before
};

// Each package update, in order, against the blocks as the earlier ones left
// them: an update with the same CPUID and overlapping flags is replaced when
// the new revision is higher (with force also when equal or lower); the
// same bytes again change nothing; otherwise the update is appended. Blocks
// that are no updates stay where they are.
// In the offset-table form the blocks are slots: a new update fills the
// first empty slot before one is appended, and a slot an update leaves is
// emptied, or dropped when it is the last (see RemoveUpdates).
UpdateEdit MergeUpdates(std::vector<MicrocodeUpdate> module,
                        const std::vector<MicrocodeUpdate>& package, bool force,
                        MicrocodeForm form = MicrocodeForm::kBlocks);

struct UpdateSelector {
  std::uint32_t cpuid = 0;
  std::optional<std::uint32_t> flags;
};

// "CPUID" or "CPUID/FLAGS", each in hexadecimal with or without "0x".
std::optional<UpdateSelector> ParseUpdateSelector(std::string_view text);

// Takes out the updates with the selector's CPUID (and, with flags, whose
// flags overlap them). No change when none matches. In the offset-table form
// each slot taken out is emptied (all zeros); those left empty at the end of
// the table by the edit are dropped.
UpdateEdit RemoveUpdates(std::vector<MicrocodeUpdate> module, const UpdateSelector& selector,
                         MicrocodeForm form = MicrocodeForm::kBlocks);

// The line that reports one change: "replaced 0686 flags 04 revision 08 -> 10",
// "added 068A flags 10 revision 05", "refused ...: why".
std::string DescribeChange(const UpdateChange& change);

}  // namespace tolvex
