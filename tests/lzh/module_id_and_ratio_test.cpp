// Module ID strings and the packing ratio.
#include <gtest/gtest.h>

#include "lzh/module_id.h"

namespace tolvex {
namespace {

TEST(ParseModuleIdString, Forms) {
  struct Row {
    const char* text;
    std::uint16_t module_id;
    std::uint16_t id_offset;
  };
  // A colon starts a new group and the last two groups count, so "1:2:3" gives 2 and 3, while text
  // without a colon fills just the offset. Digits shift in from the right and the low 16 bits
  // stay: 12345 becomes 2345. The G in "80G0" counts as a zero digit.
  const Row rows[] = {
      {"4001:0", 0x4001, 0},
      {"40A0:0", 0x40A0, 0},
      {"40a0:1", 0x40A0, 1},
      {"7000:0", 0x7000, 0},
      {"8000", 0, 0x8000},
      {"1:2:3", 2, 3},
      {"12345:0", 0x2345, 0},
      {"80G0:0", 0x8000, 0},
      {"", 0, 0},
      {":", 0, 0},
      {"FFFF:FFFF", 0xFFFF, 0xFFFF},
  };
  for (const Row& row : rows) {
    const ModuleIdValue id = ParseModuleIdString(row.text);
    EXPECT_EQ(id.module_id, row.module_id) << row.text;
    EXPECT_EQ(id.id_offset, row.id_offset) << row.text;
  }
}

TEST(RatioPerMille, Rounding) {
  struct Row {
    std::uint32_t packed;
    std::uint32_t unpacked;
    std::uint16_t per_mille;
  };
  // 4535 of 10000 is 453.5 and becomes 454. An unpacked size of 0 gives 0 even when packed is not
  // 0. The large rows would overflow 32 bits if packed were multiplied by 1000.
  const Row rows[] = {
      {0, 0, 0},
      {10, 100, 100},
      {100, 100, 1000},
      {453, 1000, 453},
      {4535, 10000, 454},  // rounds half up
      {1, 3, 333},
      {2, 3, 667},
      {1, 0, 0},
      {4000000000u, 4000000000u, 1000},  // too big to scale: the divisor shrinks
      {429496729u, 858993458u, 500},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1000},
  };
  for (const Row& row : rows)
    EXPECT_EQ(RatioPerMille(row.packed, row.unpacked), row.per_mille)
        << row.packed << "/" << row.unpacked;
}

}  // namespace
}  // namespace tolvex
