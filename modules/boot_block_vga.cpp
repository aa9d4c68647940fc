// The uncompressed VGA ROM room of the boot block, behind its marker
// paragraph and up to 8 KB below the end of the image.
#include "modules/boot_block_vga.h"

#include <algorithm>
#include <vector>

#include "base/console.h"
#include "image/layout.h"
#include "modules/space_message.h"

namespace tolvex {

LoopStep AddToBootBlock(OptionState& option, Payload& payload, RunContext& run) {
  // No ROM file: reported (and counted) when the payload was prepared.
  if (!payload.module) return LoopStep::kGoOn;
  const std::uint32_t top_base = run.layout.top_base;
  const std::uint32_t slot = FindBootBlockVgaSlot(run.image, top_base, false).offset;
  // An offset at or past the end of the room is no room at all.
  if (slot >= kNoVgaSlot) {
    ConsoleHighlightf(
        "%s has no boot-block VGA slot (no \"BtBkVgaRom\" paragraph in its boot block); %s was"
        " not added",
        run.image_name.c_str(), payload.module_source_name.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return LoopStep::kGoOn;
  }
  const std::uint32_t room = kNoVgaSlot - slot;
  const std::uint32_t length = payload.boot_block_rom_length;
  if (room < length) {
    ReportNoSpace(run);
    RecordFailure(run, option.kind);
    return LoopStep::kGoOn;
  }
  ConsolePrintf("Adding %s into BootBlock ..... ", payload.module_source_name.c_str());

  // The whole room is written at once: the ROM (0xFF past the end of its
  // file), then 0xFF to the end of the room.
  std::vector<std::uint8_t> bytes(room, 0xFF);
  const std::vector<std::uint8_t>& rom = *payload.module;
  std::copy_n(rom.begin(), std::min<std::size_t>(length, rom.size()), bytes.begin());
  if (!WriteAt(run.image, std::uint64_t{top_base} + slot, bytes)) {
    ConsoleHighlightf("Unable to write %s", run.image_name.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return LoopStep::kGoOn;
  }
  ConsoleWrite("Success\n");
  run.image_written = true;
  return LoopStep::kGoOn;
}

}  // namespace tolvex
