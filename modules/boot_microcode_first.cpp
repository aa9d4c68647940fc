#include "modules/boot_microcode_first.h"

#include "base/hex_text.h"

namespace tolvex {

std::optional<LoadedFirst> BootBlockLoadsFirst(const MicrocodeInventory& inventory,
                                               const MicrocodeUpdate& update) {
  for (const ListedUpdate& listed : inventory.blocks) {
    const MicrocodeUpdate& boot = listed.update;
    if (listed.place != UpdatePlace::kBootBlock || !IsUpdate(boot)) continue;
    if (boot.cpuid != update.cpuid || !FlagsOverlap(boot.processor_flags, update.processor_flags))
      continue;
    // The same revision is the same update: the board loads what was asked.
    if (boot.revision == update.revision) return std::nullopt;
    return LoadedFirst{listed.index, boot};
  }
  return std::nullopt;
}

std::string LoadedFirstText(const LoadedFirst& first, const MicrocodeUpdate& update) {
  return "the boot block holds " + HexDigits(first.boot.cpuid, 4) + " flags " +
         HexDigits(first.boot.processor_flags, 2) + " at revision " +
         HexDigits(first.boot.revision, 2) + ", which the BIOS loads first; revision " +
         HexDigits(update.revision, 2) + " of the module is not loaded";
}

}  // namespace tolvex
