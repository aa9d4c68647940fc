/*
 * Reports each problem in a decoded module's option ROM as its own notice, all opening with the
 * same text, which names the module.
 */
#include "reports/verify_roms.h"

#include <cstdio>

#include "base/kinds.h"
#include "base/listing_name.h"
#include "base/slot_kinds.h"
#include "image/chain.h"

namespace tolvex {

void AddRomFindings(ImageBytes& image, const DecodedChainModule& module,
                    std::vector<Finding>& findings) {
  const ChainLink& m = module.link;
  // The module ID alone decides whether this is an option ROM and which kind its header is checked
  // as.
  const std::optional<SlotRange> slots = SlotRangeOfModuleId(m.entry.module_id);
  if (!slots) return;
  // Listing names are padded to sixteen columns; without the trim the blanks would stand before
  // the closing parenthesis.
  std::string listing_name = ListingName(m.entry.module_id, m.entry.id_offset);
  while (!listing_name.empty() && listing_name.back() == ' ') listing_name.pop_back();
  char at[16];
  // At least five hex digits, so offset 0x8000 reads 08000h.
  std::snprintf(at, sizeof at, "%05Xh", m.offset);
  const std::string name = "ROM module \"" +
                           PrintableName(ReadStoredName(image, m.offset, m.entry)) + "\" at " + at +
                           " (" + listing_name + ")";
  for (const RomProblem& problem : RomProblems(module.rom, slots->kind))
    findings.push_back(
        {Severity::kNotice, "rom", m.offset, name + ": " + problem.check + ": " + problem.fact});
}

}  // namespace tolvex
