/*
 * Turns a module ID into the padded name that the listing prints. The lookup runs from the
 * particular to the general: a table of fixed names, one more ID kept beside it, the group IDs,
 * the slot ranges, and last a text made of the two numbers, so an unknown ID still gets a name.
 * Only that last form uses id_offset. The trimmed variant runs the same lookup and strips the
 * padding, so the two agree in wording.
 */
#include "base/listing_name.h"

#include <array>
#include <cstdio>

#include "base/kinds.h"
#include "base/slot_kinds.h"

namespace tolvex {
namespace {

struct FixedName {
  std::uint16_t module_id;
  std::string_view name;
};

// Searched from the top, so the order of rows is free, but of two rows with one ID the first would
// win. Raising the count without adding a row leaves an empty name, which the width check refuses.
constexpr std::array<FixedName, 42> kFixedNames = {{
    {0x4000, "LOGO BitMap     "}, {0x4001, "CPU micro code  "}, {0x4002, "EPA LOGO        "},
    {0x4003, "ACPI table      "}, {0x4004, "VSA driver      "}, {0x4005, "HPM ROM         "},
    {0x4006, "HPC ROM         "}, {0x4007, "VRS ROM         "}, {0x4008, "FNT0 ROM        "},
    {0x4009, "FNT1 ROM        "}, {0x400A, "FNT2 ROM        "}, {0x400B, "FNT3 ROM        "},
    {0x400C, "FNT4 ROM        "}, {0x400D, "FNT5 ROM        "}, {0x400E, "YGROUP ROM      "},
    {0x400F, "MIB ROM         "}, {0x4010, "EPA1 ROM        "}, {0x4011, "LOGO1 ROM       "},
    {0x4012, "OEM0 CODE       "}, {0x4013, "OEM1 CODE       "}, {0x4014, "OEM2 CODE       "},
    {0x4015, "OEM3 CODE       "}, {0x4016, "OEM4 CODE       "}, {0x4017, "OEM5 CODE       "},
    {0x4018, "OEM6 CODE       "}, {0x4019, "OEM7 CODE       "}, {0x401A, "EPA2 ROM        "},
    {0x401B, "EPA3 ROM        "}, {0x401C, "EPA4 ROM        "}, {0x401D, "EPA5 ROM        "},
    {0x401E, "EPA6 ROM        "}, {0x401F, "EPA7 ROM        "}, {0x4020, "LOGO2 ROM       "},
    {0x4021, "LOGO3 ROM       "}, {0x4022, "LOGO4 ROM       "}, {0x4023, "LOGO5 ROM       "},
    {0x4024, "LOGO6 ROM       "}, {0x4025, "LOGO7 ROM       "}, {0x4026, "Flash ROM       "},
    {0x4027, "NNOPROM         "}, {0x4028, "ROS ROM         "}, {0x407F, "XGROUP CODE     "},
}};
constexpr FixedName kXgroupHigh = {0x4100, "XGROUP CODE     "};

constexpr bool AllNamesSixteenColumns() {
  for (const FixedName& fixed : kFixedNames) {
    if (fixed.name.size() != 16) return false;
  }
  return kXgroupHigh.name.size() == 16;
}
static_assert(AllNamesSixteenColumns());

// The format must hold exactly one %c and nothing else that takes an argument.
std::string SlotName(const char* format, char slot) {
  char text[32];
  std::snprintf(text, sizeof text, format, slot);
  return text;
}

}  // namespace

std::string ListingName(std::uint16_t module_id, std::uint16_t id_offset) {
  for (const FixedName& fixed : kFixedNames) {
    if (fixed.module_id == module_id) return std::string(fixed.name);
  }
  if (module_id == kXgroupHigh.module_id) return std::string(kXgroupHigh.name);
  // Group row 28 (4045h) has no listing name of its own and falls through to Other.
  if (module_id >= 0x4029 && module_id <= 0x4044) {
    char text[32];
    // %2d keeps the width at 16 for one digit and two: 4030h gives "GROUP ROM[ 7]   ", 4044h gives
    // "GROUP ROM[27]   ".
    std::snprintf(text, sizeof text, "GROUP ROM[%2d]   ", module_id - 0x4029);
    return text;
  }
  // Reached only by IDs without a fixed or group name; the first range that holds the ID decides.
  for (const SlotRange& range : {kVgaSlots, kPciSlots, kIsaSlots}) {
    if (!InRange(range, module_id)) continue;
    const char* format = range.kind == SlotKind::kVga   ? "VGA ROM[%c]      "
                         : range.kind == SlotKind::kPci ? "PCI ROM[%c]      "
                                                        : "ISA ROM[%c]      ";
    return SlotName(format, SlotCharacter(range.kind, module_id - range.first_id));
  }
  char text[32];
  // Four digits for each number make exactly 16 columns: 4045h with offset 0 gives
  // "Other(4045:0000)".
  std::snprintf(text, sizeof text, "Other(%04X:%04X)", module_id, id_offset);
  return text;
}

std::string TrimmedListingName(std::uint16_t module_id, std::uint16_t id_offset) {
  std::string name = ListingName(module_id, id_offset);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace tolvex
