// The BIOS loads the updates of the boot block's own microcode table before
// those of the module, and that table is never edited: a module update for
// processors a boot-block update also names is not the one the board loads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "microcode/microcode_update.h"
#include "modules/microcode_commands.h"

namespace tolvex {

struct LoadedFirst {
  std::size_t boot_index = 0;  // from 1 within the boot block's table
  MicrocodeUpdate boot;
};

// The first boot-block update with the update's CPUID, overlapping flags and
// another revision; nothing when the board loads the update itself.
std::optional<LoadedFirst> BootBlockLoadsFirst(const MicrocodeInventory& inventory,
                                               const MicrocodeUpdate& update);

// "the boot block holds 068A flags 10 at revision 03, which the BIOS loads
// first; revision 05 of the module is not loaded"
std::string LoadedFirstText(const LoadedFirst& first, const MicrocodeUpdate& update);

}  // namespace tolvex
