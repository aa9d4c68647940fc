/*
 * Walks the modules of the chain, keeps those whose module id belongs to a slot range, and turns
 * each problem found in their ROM facts into a notice at the module's offset. Findings are
 * appended to the caller's list, so those of earlier checks stay.
 */
#include "image/verify_roms.h"

#include <cstdio>

#include "base/kinds.h"
#include "base/listing_name.h"
#include "base/slot_kinds.h"
#include "image/chain.h"
#include "image/module_contents.h"
#include "image/module_decode.h"
#include "image/option_rom.h"

namespace tolvex {

void AddRomFindings(ImageFile& image, const ImageLayout& layout, CodecState& codec,
                    std::vector<Finding>& findings) {
  for (const ChainPlace& m : WalkChainModules(image, layout)) {
    const std::optional<SlotRange> slots = SlotRangeOfModuleId(m.module_id);
    // A module id without a slot range is no ROM to judge here, so it is passed over without a
    // finding.
    if (!slots) continue;
    const ModuleContents& contents =
        ReadModuleContents(ReadModuleBytes(image, m.offset, m.extent), ContentsUse::kFacts, codec);
    if (!contents.decode_error.empty()) continue;  // the decode check has said so
    const RomFacts rom = *contents.rom;
    const ChainEntry entry = ReadChainEntry(image, m.offset);
    std::string listing_name = ListingName(m.module_id, entry.id_offset);
    while (!listing_name.empty() && listing_name.back() == ' ') listing_name.pop_back();
    // At least five hex digits: offset C000h prints as "0C000h". Eight digits, the h and the
    // closing zero still fit.
    char at[16];
    std::snprintf(at, sizeof at, "%05Xh", m.offset);
    const std::string name = "ROM module \"" +
                             PrintableName(ReadStoredName(image, m.offset, entry)) + "\" at " + at +
                             " (" + listing_name + ")";
    for (const RomProblem& problem : RomProblems(rom, slots->kind))
      findings.push_back(
          {Severity::kNotice, "rom", m.offset, name + ": " + problem.check + ": " + problem.fact});
  }
}

}  // namespace tolvex
