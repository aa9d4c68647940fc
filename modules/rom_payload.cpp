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
  for (const RomProblem& p : RomProblems(ReadRomFacts(rom), kind)) {
    const std::string what = p.check == "checksum" && fix ? FixText(run, shown, *fix) : p.fix;
    ConsolePrintf("Notice: %s: %s: %s; %s\n", shown.c_str(), p.check.c_str(), p.fact.c_str(),
                  what.c_str());
  }
  return fix;
}

std::vector<std::uint8_t> FixedCopy(std::span<const std::uint8_t> file, const RomSumFix& fix) {
  std::vector<std::uint8_t> copy(file.begin(), file.end());
  if (fix.offset < copy.size()) copy[fix.offset] = fix.new_value;
  return copy;
}

}  // namespace tolvex
