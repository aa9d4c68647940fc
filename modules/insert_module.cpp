// The add walk: drop the modules the new one replaces, find its slot, and
// append it at the end of the chain.
#include "modules/insert_module.h"

#include <optional>

#include "base/console.h"
#include "base/slot_kinds.h"
#include "base/work_file_names.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/remove_module.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"
#include "modules/chain_snapshot.h"
#include "modules/placement.h"
#include "modules/same_rom.h"
#include "modules/space_message.h"

namespace tolvex {
namespace {

struct Walk {
  std::uint32_t position = 0;
  std::uint16_t new_id = 0;  // N: may move up inside a slot range
  ChainSnapshot snapshot;
};

LoopStep Fail(Walk& walk, RunContext& run, const AddTarget& option) {
  // A restore that falls short has marked the image: the end of the run
  // meets that failure and keeps the image as it was.
  if (!RestoreSnapshot(walk.snapshot, run)) run.image_written = true;
  RecordFailure(run, option.kind);
  return LoopStep::kGoOn;
}

LoopStep NoSpace(Walk& walk, RunContext& run, const AddTarget& option,
                 const std::optional<SourceModule>& module, const SpaceAfterChain& space) {
  ReportNoSpace(run, Overflow(space, module ? module->extent : 0));
  return Fail(walk, run, option);
}

// The space at the walk's position, where the chain ends.
SpaceAfterChain SpaceHere(const Walk& walk, RunContext& run) {
  return MeasureSpaceAfterChain(run.image, run.layout, walk.position);
}

// The walk met bytes that are no module and more than leftovers: nothing
// may be written over them.
LoopStep UnknownData(Walk& walk, RunContext& run, const AddTarget& option, std::uint32_t at) {
  ConsoleHighlightf("%s: nothing added", UnknownDataText(at).c_str());
  ConsoleWrite("\n\n");
  return Fail(walk, run, option);
}

// The first slot above `module_id` that no other ROM holds.
std::uint16_t NextFreeSlot(const RunContext& run, std::uint16_t module_id) {
  std::size_t index = module_id - kFirstSlotId + 1u;
  while (index < kSlotMarkCount && run.slot_marks.test(index)) ++index;
  return static_cast<std::uint16_t>(kFirstSlotId + index);
}

enum class SlotOutcome { kSame, kDifferent, kFailed };

// Compares a slot module with the new ROM, marks its slot and moves N up.
SlotOutcome TestSlot(Walk& walk, RunContext& run, const Payload& payload, const SlotRange& adding,
                     std::uint16_t module_id, std::uint32_t extent) {
  const auto same = HoldsSameRom(run, walk.position, extent, adding.kind, payload);
  if (!same) {
    ConsoleHighlightf("Can't decode the slot module at %08Xh (unknown method)", walk.position);
    ConsoleWrite("\n");
    return SlotOutcome::kFailed;
  }
  if (*same) return SlotOutcome::kSame;
  run.slot_marks.set(module_id - kFirstSlotId);
  if (module_id == walk.new_id) walk.new_id = NextFreeSlot(run, module_id);
  if (adding.kind == SlotKind::kVga && walk.new_id > kVgaSlots.last_id) {
    ConsoleHighlight("WARNING : VGA ROM Max 6 slots.");
    ConsoleWrite("\n");
    return SlotOutcome::kFailed;
  }
  if (adding.kind == SlotKind::kIsa && walk.new_id > kIsaSlots.last_id) {
    ConsoleHighlight("WARNING : ISA ROM Max 8 slots.");
    ConsoleWrite("\n");
    return SlotOutcome::kFailed;
  }
  return SlotOutcome::kDifferent;
}

LoopStep Place(Walk& walk, RunContext& run, const AddTarget& option, const Payload& payload,
               const std::optional<SlotRange>& adding, const SpaceAfterChain& space) {
  if (DataAtChainEnd(space)) return UnknownData(walk, run, option, space.free_end);
  const auto module = ReadSourceModule(*payload.module);
  if (!module || Overflow(space, module->extent) != 0)
    return NoSpace(walk, run, option, module, space);
  RewriteRequest rewrite;
  rewrite.rewrite = IsSlotModuleId(walk.new_id);
  rewrite.slot_id = walk.new_id;
  rewrite.isa = adding && adding->kind == SlotKind::kIsa;
  rewrite.isa_address = option.isa_address;
  if (!WriteModuleAt(run.image, walk.position, *payload.module, *module, rewrite)) {
    ConsoleHighlightf("Unable to write %s", run.image_name.c_str());
    ConsoleWrite("\n");
    return Fail(walk, run, option);
  }
  run.image_written = true;
  if (rewrite.isa && option.isa_address == 0)
    ConsolePrintf(
        "Notice: %s has no segment: the BIOS places it, where it may collide with other option"
        " ROMs; a segment fixes the place, as in /isa %s D000:0\n",
        payload.module_source_name.c_str(), payload.module_source_name.c_str());
  return LoopStep::kGoOn;
}

LoopStep WalkAndPlace(const AddTarget& option, const Payload& payload, RunContext& run) {
  const auto adding = SlotRangeOfKind(option.kind);
  Walk walk;
  walk.position = run.layout.chain_start;
  walk.new_id = option.module_id;
  // The one stop test of every chain walk; this walk also stops at a module
  // that runs past the area end, since it writes after what it walks over.
  for (;;) {
    if (AtWalkLimit(walk.position, run.layout.area_end))
      return NoSpace(walk, run, option, ReadSourceModule(*payload.module), SpaceHere(walk, run));
    const ChainEntry entry = ReadChainEntry(run.image, walk.position);
    if (EndsTheChain(entry)) return Place(walk, run, option, payload, adding, SpaceHere(walk, run));
    const auto end = ModuleEnd(walk.position, entry);
    if (!end || *end > run.layout.area_end) return UnknownData(walk, run, option, walk.position);
    const std::uint32_t extent = *end - walk.position;

    bool same = false;
    if (adding && IsSlotModuleId(entry.module_id)) {
      const SlotOutcome outcome = TestSlot(walk, run, payload, *adding, entry.module_id, extent);
      if (outcome == SlotOutcome::kFailed) return Fail(walk, run, option);
      same = outcome == SlotOutcome::kSame;
    }
    if (entry.module_id == walk.new_id || same) {
      if (adding && adding->kind == SlotKind::kIsa) {
        ConsoleHighlightf("CAUTION : This [%s] ISA ROM Exist", payload.module_source_name.c_str());
        ConsoleWrite("\n");
        return Fail(walk, run, option);
      }
      TakeSnapshot(walk.snapshot, run);
      // A module behind it that cannot move down refuses the add as it
      // would at the chain end: the replacement would lose it.
      if (const Removal removal =
              RemoveModule(run.image, walk.position, extent, run.layout.area_end);
          !removal) {
        if (removal.stuck_follower) return UnknownData(walk, run, option, *removal.stuck_follower);
        return NoSpace(walk, run, option, ReadSourceModule(*payload.module), SpaceAfterChain{});
      }
      run.image_written = true;
      continue;  // the same position now holds the module that followed
    }
    walk.position = *end;
  }
}

}  // namespace

LoopStep InsertModule(const AddTarget& option, const Payload& payload, RunContext& run) {
  // An option without a module has been reported already; nothing may be
  // removed for it.
  if (!payload.module) return LoopStep::kGoOn;
  return WalkAndPlace(option, payload, run);
}

}  // namespace tolvex
