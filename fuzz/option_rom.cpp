// The option ROM header reader on arbitrary bytes, as a decoded module or a
// ROM file gives them: the facts stay inside the bytes, the problems of every
// kind can be listed, and a sum correction makes the declared bytes sum to 0.
#include "image/option_rom.h"

#include <cstdint>
#include <vector>

#include "fuzz/support/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvex;
  const std::span<const std::uint8_t> rom(data, size);
  const RomFacts facts = ReadRomFacts(rom);
  if (facts.length != size || facts.size != facts.size_byte * kRomBlockBytes)
    fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (facts.sum.has_value() != (facts.size <= size))
    fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (facts.pci) {
    const std::size_t end = std::size_t{facts.pci->offset} + 24;
    if (end > size || (facts.size != 0 && end > facts.size) ||
        facts.pci->offset != facts.pci_pointer)
      fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  for (const SlotKind kind : {SlotKind::kVga, SlotKind::kPci, SlotKind::kIsa}) {
    for (const RomProblem& p : RomProblems(facts, kind))
      if (p.check.empty() || p.fact.empty() || p.fix.empty())
        fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  if (const auto fix = RomChecksumFix(rom)) {
    if (fix->offset >= facts.size || fix->old_value != rom[fix->offset])
      fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
    std::vector<std::uint8_t> fixed(rom.begin(), rom.end());
    fixed[fix->offset] = fix->new_value;
    if (ReadRomFacts(fixed).sum != std::optional<std::uint8_t>(0))
      fuzz::Fault("the corrected ROM does not sum to 0");
  }
  return 0;
}
