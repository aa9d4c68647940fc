// The checks an option ROM file gets before it is added (/vga, /pci, /isa,
// /ncr, /aha and /btvga): each problem of its header is a notice naming the
// check and the fix, and the add goes on, as factory ROMs with such headers
// boot. With --fix-rom-checksum the copy that is added gets the byte that
// makes its sum 0; the user's file is never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/slot_kinds.h"
#include "base/status.h"
#include "image/option_rom.h"
#include "modules/run_state.h"

namespace tolvex {

// Prints the notices for the ROM file's bytes added as a ROM of the given
// kind, and gives the correction of its sum when the run asks for it and it
// can be made.
std::optional<RomSumFix> CheckAddedRom(RunContext& run, std::span<const std::uint8_t> file,
                                       const std::string& name, SlotKind kind);

// The ROM file's bytes with the fix applied: the copy that is added.
std::vector<std::uint8_t> FixedCopy(std::span<const std::uint8_t> file, const RomSumFix& fix);

}  // namespace tolvex
