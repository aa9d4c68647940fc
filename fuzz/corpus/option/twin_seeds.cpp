// Writes seeds of fuzz-option on the twin of every census image (the input
// form: fuzz/option_forms.h), two per twin: several options in one run (a
// release and an extract of kinds the twin holds, two adds), and a microcode
// remove of one of its updates, or a dry run where it holds none. Run at
// fuzz time by fuzz/seeds.sh: twins are too large to keep in the tree.
//   seed-twins-option DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/option_forms.h"
#include "tests/support/census_twin.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace {

using namespace tolvex::test;
using tolvex::fuzz::kOptionForms;
using tolvex::fuzz::Use;
using Bytes = std::vector<std::uint8_t>;
using Options = std::vector<std::pair<std::string_view, Bytes>>;

bool Holds(std::uint16_t form_id, std::uint16_t id) {
  if (form_id == 0x4080) return id >= 0x4080 && id <= 0x4085;
  if (form_id == 0x4086) return id >= 0x4086 && id <= 0x409F;
  if (form_id == 0x40A0) return id >= 0x40A0 && id <= 0x40A7;
  return form_id == id;
}

// The name of a form of that use for a module of the twin, the nth such
// module counted round its chain; nothing when no module has one.
std::optional<std::string_view> FormFor(const CensusImage& image, Use use, std::size_t n) {
  std::vector<std::string_view> names;
  for (const CensusModule& module : image.modules)
    for (const auto& form : kOptionForms)
      if (form.use == use && *form.parameter == '\0' && Holds(form.module_id, module.module_id))
        names.push_back(form.name);
  if (names.empty()) return std::nullopt;
  return names[n % names.size()];
}

// The first update of the microcode module that is not an empty slot.
std::optional<std::uint32_t> FirstCpuid(const CensusImage& image) {
  if (!image.microcode) return std::nullopt;
  for (const CensusUpdate& update : image.microcode->blocks)
    if (!update.empty) return update.cpuid;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed-twins-option DIR\n");
    return 2;
  }
  using namespace tolvex::fuzz;
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::vector<CensusImage>& census = CachedCensus();
    for (std::size_t i = 0; i < census.size(); ++i) {
      const CensusImage& record = census[i];
      const Bytes twin = BuildTwin(record);
      Options several;
      if (auto release = FormFor(record, Use::kRelease, i)) several.push_back({*release, {}});
      several.push_back(
          {"add-vga", MakeOptionRom(8, 0x5333, static_cast<std::uint16_t>(0x8800 + i))});
      if (auto extract = FormFor(record, Use::kExtract, i + 1)) several.push_back({*extract, {}});
      several.push_back(
          {"add-oem0", PatternBytes(0x200 + 0x40 * (i % 8), static_cast<std::uint8_t>(i))});
      const std::uint8_t flags =
          (i % 3 == 0 ? kLongSlot : 0) | (i % 4 == 1 ? kLongFixRomChecksum : 0);
      WriteFileBytes(dir / (record.image + "-several"),
                     EncodeInput(flags, i % 2 == 0 ? '1' : 'A', several, twin));

      if (const std::optional<std::uint32_t> cpuid = FirstCpuid(record)) {
        const Bytes selector = {
            static_cast<std::uint8_t>(*cpuid), static_cast<std::uint8_t>(*cpuid >> 8),
            static_cast<std::uint8_t>(*cpuid >> 16), static_cast<std::uint8_t>(*cpuid >> 24)};
        WriteFileBytes(
            dir / (record.image + "-microcode-remove"),
            EncodeInput(i % 2 == 0 ? kLongDryRun : 0, '1', {{"microcode-remove", selector}}, twin));
      } else {
        Options dry;
        if (auto release = FormFor(record, Use::kRelease, i + 2)) dry.push_back({*release, {}});
        dry.push_back({"add-acpi", PatternBytes(0x300, static_cast<std::uint8_t>(i))});
        WriteFileBytes(dir / (record.image + "-dry-run"), EncodeInput(kLongDryRun, '1', dry, twin));
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed-twins-option: %s\n", e.what());
    return 1;
  }
  return 0;
}
