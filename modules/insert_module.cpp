// The add walk: drop the modules the new one replaces, find its slot, and
// append it at the end of the chain.
#include "modules/insert_module.h"

#include <algorithm>
#include <optional>

#include "base/console.h"
#include "base/slot_kinds.h"
#include "image/chain.h"
#include "image/layout.h"
#include "image/remove_module.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"
#include "modules/chain_snapshot.h"
#include "modules/placement.h"
#include "modules/same_rom.h"
#include "modules/work_files.h"

namespace tolvex {
namespace {

// A header up to the end of its packed size: erased, it ends the chain.
constexpr std::uint32_t kEndMarkBytes = kPackedSizeOffset + 4;
constexpr std::uint32_t kWalkMargin = 64;  // a header block must fit before area_end

struct Walk {
  std::uint32_t position = 0;
  std::uint16_t new_id = 0;  // N: may move up inside a slot range
  ChainSnapshot snapshot;
};

// How far the new module misses the end of the usable space: with none at
// the position (a full chain) that is its whole extent.
std::uint64_t Overflow(const RunContext& run, std::uint32_t position, std::uint32_t space_end,
                       const std::optional<SourceModule>& module) {
  const std::uint64_t extent = module ? module->extent : 0;
  const std::uint32_t area_end = run.layout.area_end;
  const bool usable = area_end >= kWalkMargin && position < area_end - kWalkMargin;
  const std::uint64_t space = usable && space_end > position ? space_end - position : 0;
  return extent > space ? extent - space : 0;
}

LoopStep Fail(Walk& walk, RunContext& run, const OptionState& option) {
  // A restore that falls short has marked the image: the end of the run
  // meets that failure and keeps the image as it was.
  if (!RestoreSnapshot(walk.snapshot, run)) run.image_written = true;
  RecordFailure(run, option.kind);
  return LoopStep::kGoOn;
}

LoopStep NoSpace(Walk& walk, RunContext& run, const OptionState& option,
                 const std::optional<SourceModule>& module,
                 std::optional<std::uint32_t> space_end = std::nullopt) {
  const auto overflow = static_cast<unsigned>(
      Overflow(run, walk.position, space_end.value_or(run.layout.area_end), module) & 0xFFFF);
  ConsoleHighlightf("%s have not enough space for adding ROM. (Over %04Xh bytes)",
                    run.image_name.c_str(), overflow);
  ConsoleWrite("\n\n");
  return Fail(walk, run, option);
}

// The walk met bytes that are no module and more than leftovers: nothing
// may be written over them.
LoopStep UnknownData(Walk& walk, RunContext& run, const OptionState& option) {
  ConsoleHighlightf("unknown data at %05Xh after the last module: nothing added", walk.position);
  ConsoleWrite("\n\n");
  return Fail(walk, run, option);
}

bool AtWalkEnd(const RunContext& run, std::uint32_t position) {
  const std::uint32_t area_end = run.layout.area_end;
  return area_end < kWalkMargin || position >= area_end - kWalkMargin;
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

LoopStep Place(Walk& walk, RunContext& run, const OptionState& option, Payload& payload,
               const std::optional<SlotRange>& adding) {
  const auto module = ReadSourceModule(payload.module_source.get());
  if (!module || AtWalkEnd(run, walk.position)) return NoSpace(walk, run, option, module);
  // Data that lies after the chain (beyond its leftovers) is never reached.
  std::uint32_t space_end = UsableSpaceEnd(run.image, walk.position, run.layout.area_end);
  bool data_after = space_end < run.layout.area_end;
  // The checksum block is taken even while it is erased: the end of the run
  // writes the checksum there.
  const std::uint32_t block = run.layout.checksum_block;
  if (run.layout.block_flag && block < space_end &&
      std::uint64_t{block} + kChecksumBlockSize > walk.position) {
    space_end = std::max(block, walk.position);
    data_after = true;
  }
  // Before data, the end mark behind the module must fit too: without it the
  // chain would run on into the data.
  const std::uint32_t fill_end =
      data_after ? (space_end > kEndMarkBytes ? space_end - kEndMarkBytes : 0) : space_end;
  if (std::uint64_t{walk.position} + module->extent > fill_end)
    return NoSpace(walk, run, option, module, fill_end);
  RewriteRequest rewrite;
  rewrite.rewrite = IsSlotModuleId(walk.new_id);
  rewrite.slot_id = walk.new_id;
  rewrite.isa = adding && adding->kind == SlotKind::kIsa;
  rewrite.isa_address = option.isa_address;
  if (!WriteModuleAt(run.image, walk.position, payload.module_source.get(), *module, rewrite)) {
    ConsoleHighlightf("Unable to write %s", run.image_name.c_str());
    ConsoleWrite("\n");
    return Fail(walk, run, option);
  }
  run.image_written = true;
  return LoopStep::kGoOn;
}

LoopStep WalkAndPlace(OptionState& option, Payload& payload, RunContext& run) {
  const auto adding = SlotRangeOfKind(option.kind);
  Walk walk;
  walk.position = run.layout.chain_start;
  walk.new_id = option.module_id;
  for (;;) {
    if (AtWalkEnd(run, walk.position))
      return NoSpace(walk, run, option, ReadSourceModule(payload.module_source.get()));
    const ChainEntry entry = ReadChainEntry(run.image, walk.position);
    if (entry.erased) return Place(walk, run, option, payload, adding);
    // Stray bytes of a longer module once there end the chain and are
    // written over; anything else that is no module stays untouched.
    if (!entry.is_lh) {
      if (OnlyLeftoversAt(run.image, walk.position, run.layout.area_end))
        return Place(walk, run, option, payload, adding);
      return UnknownData(walk, run, option);
    }
    const auto end = ModuleEnd(walk.position, entry);
    // Nothing is written past a module that claims to run beyond the area.
    if (!end || *end > run.layout.area_end) return UnknownData(walk, run, option);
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
      if (!RemoveModule(run.image, walk.position, extent, run.layout.area_end))
        return NoSpace(walk, run, option, ReadSourceModule(payload.module_source.get()));
      run.image_written = true;
      continue;  // the same position now holds the module that followed
    }
    walk.position = *end;
  }
}

}  // namespace

LoopStep InsertModule(OptionState& option, Payload& payload, RunContext& run) {
  // An option without a module has been reported already; nothing may be
  // removed for it.
  if (!payload.module_source) return LoopStep::kGoOn;
  const LoopStep step = WalkAndPlace(option, payload, run);
  payload.module_source.reset();
  return step;
}

}  // namespace tolvex
