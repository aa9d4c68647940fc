#include "modules/rom_payload.h"

#include <algorithm>
#include <vector>

#include "base/console.h"
#include "image/chain.h"

namespace tolvex {
namespace {

std::string FixText(const RunContext& run, const std::string& name, const RomSumFix& fix) {
  char text[160];
  std::snprintf(text, sizeof text, "byte %04zXh of the copy that is added %s from %02Xh to %02Xh",
                fix.offset, run.dry_run ? "would change" : "changed", fix.old_value, fix.new_value);
  return "--fix-rom-checksum: " + std::string(text) + " (" + name + " itself stays as it is)";
}

}  // namespace

std::optional<RomSumFix> CheckAddedRom(RunContext& run, std::span<const std::uint8_t> file,
                                       const std::string& name, SlotKind kind) {
  // Every fact of a ROM lies within the most its size byte can declare.
  const std::span<const std::uint8_t> rom = file.first(std::min(file.size(), kMaxDeclaredRomBytes));
  const std::optional<RomSumFix> fix =
      run.fix_rom_checksum ? RomChecksumFix(rom) : std::optional<RomSumFix>();
  const std::string shown = PrintableName(name);
  const RomFacts facts = ReadRomFacts(rom);
  for (const RomProblem& p : RomProblems(facts, kind)) {
    const std::string what = p.check == "checksum" && fix ? FixText(run, shown, *fix) : p.fix;
    ConsolePrintf("Notice: %s: %s: %s; %s\n", shown.c_str(), p.check.c_str(), p.fact.c_str(),
                  what.c_str());
  }
  // Asked for and not made: say why, so that no one takes the ROM for fixed.
  if (run.fix_rom_checksum && !fix && facts.signature) {
    if (facts.size_byte == 0)
      ConsolePrintf(
          "Notice: --fix-rom-checksum: nothing was corrected in %s: its size byte is 0, so no"
          " sum covers it\n",
          shown.c_str());
    else if (!facts.sum)
      ConsolePrintf(
          "Notice: --fix-rom-checksum: nothing was corrected in %s: its size byte declares %u"
          " bytes, the file holds %zu, so the sum cannot be made over them\n",
          shown.c_str(), static_cast<unsigned>(facts.size), rom.size());
  }
  return fix;
}

std::vector<std::uint8_t> FixedCopy(std::span<const std::uint8_t> file, const RomSumFix& fix) {
  std::vector<std::uint8_t> copy(file.begin(), file.end());
  if (fix.offset < copy.size()) copy[fix.offset] = fix.new_value;
  return copy;
}

}  // namespace tolvex
