// The checks an option ROM file gets before it is added (/vga, /pci, /isa,
// /ncr, /aha and /btvga): each problem of its header is a notice naming the
// check and the fix, and the add goes on, as factory ROMs with such headers
// boot. With --fix-rom-checksum the copy that is added gets the byte that
// makes its sum 0; the user's file is never changed.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/slot_kinds.h"
#include "base/status.h"
#include "image/option_rom.h"
#include "modules/run_state.h"

namespace tolvex {

// Prints the notices for the ROM in file (read from its start) added as a
// ROM of the given kind, and gives the correction of its sum when the run
// asks for it and it can be made.
std::optional<RomSumFix> CheckAddedRom(RunContext& run, std::FILE* file, const std::string& name,
                                       SlotKind kind);

// The file's bytes with the fix applied: into the file at copy_path
// (created anew), or into an anonymous temporary file.
Status WriteFixedCopy(const std::string& from, const RomSumFix& fix, const std::string& copy_path);
FileHandle FixedCopy(std::FILE* from, const RomSumFix& fix);

}  // namespace tolvex
