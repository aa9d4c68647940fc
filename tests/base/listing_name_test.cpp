/*
 * Checks the listing name ListingName builds from a module ID and ID offset, using a table that
 * takes mainly the ends of each numbered run of IDs and some IDs that belong to no run.
 */
#include "base/listing_name.h"

#include <gtest/gtest.h>

#include "base/kinds.h"

namespace tolvex {
namespace {

struct NameCase {
  std::uint16_t module_id;
  // Shows up only in the names of the form Other(ID:offset), both as four hex digits: 0x8000 with
  // 0x12 gives Other(8000:0012).
  std::uint16_t id_offset;
  const char* name;
};

TEST(ListingName, SixteenColumnNamesByModuleId) {
  // Numbered names count up from the first ID of their run: 0x4044 is 27 past 0x4029, hence GROUP
  // ROM[27], and 0x409F is 25 past 0x4086, hence the letter Z. The ID after a run's end, such as
  // 0x4045, falls to Other.
  const NameCase cases[] = {
      {0x4000, 0, "LOGO BitMap     "},
      {0x4001, 0, "CPU micro code  "},
      {0x4002, 0, "EPA LOGO        "},
      {0x4003, 0, "ACPI table      "},
      {0x4007, 0, "VRS ROM         "},
      {0x4008, 0, "FNT0 ROM        "},
      {0x400D, 0, "FNT5 ROM        "},
      {0x400E, 0, "YGROUP ROM      "},
      {0x400F, 0, "MIB ROM         "},
      {0x4011, 0, "LOGO1 ROM       "},
      {0x4012, 0, "OEM0 CODE       "},
      {0x4019, 0, "OEM7 CODE       "},
      {0x401A, 0, "EPA2 ROM        "},
      {0x401F, 0, "EPA7 ROM        "},
      {0x4020, 0, "LOGO2 ROM       "},
      {0x4025, 0, "LOGO7 ROM       "},
      {0x4026, 0, "Flash ROM       "},
      {0x4027, 0, "NNOPROM         "},
      {0x4028, 0, "ROS ROM         "},
      {0x407F, 0, "XGROUP CODE     "},
      {0x4100, 0, "XGROUP CODE     "},
      {0x4029, 0, "GROUP ROM[ 0]   "},
      {0x4032, 0, "GROUP ROM[ 9]   "},
      {0x4033, 0, "GROUP ROM[10]   "},
      {0x4044, 0, "GROUP ROM[27]   "},
      {0x4045, 0, "Other(4045:0000)"},
      {0x4080, 0, "VGA ROM[1]      "},
      {0x4085, 0, "VGA ROM[6]      "},
      {0x4086, 0, "PCI ROM[A]      "},
      {0x409F, 0, "PCI ROM[Z]      "},
      {0x40A0, 0, "ISA ROM[A]      "},
      {0x40A3, 0, "ISA ROM[D]      "},
      {0x40A4, 0, "ISA ROM[1]      "},
      {0x40A7, 0, "ISA ROM[4]      "},
      {0x40A8, 0, "Other(40A8:0000)"},
      {0x407E, 0, "Other(407E:0000)"},
      {0x8000, 0x12, "Other(8000:0012)"},
      {0x0000, 0, "Other(0000:0000)"},
      {0xFFFF, 0xFFFF, "Other(FFFF:FFFF)"},
      {0x5000, 0, "Other(5000:0000)"},
      // A fixed name does not depend on the ID offset.
      {0x4001, 7, "CPU micro code  "},
  };
  for (const NameCase& c : cases) {
    const std::string name = ListingName(c.module_id, c.id_offset);
    EXPECT_EQ(name, c.name) << std::hex << c.module_id;
    // Also guards the table: a row typed with too few blanks could otherwise agree with an equally
    // short result.
    EXPECT_EQ(name.size(), 16u) << std::hex << c.module_id;
  }
}

}  // namespace
}  // namespace tolvex
