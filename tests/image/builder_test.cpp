// The test-image builder itself: what it places where.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// These tests read built images back with ReadChainBack, little-endian loads and plain sums,
// without going through LocateLayout. A mistake in the builder therefore shows up here and not as
// a puzzling failure in the tests that rely on it. PlacesOf gives the expected offsets from the
// recipe alone, and the bytes are compared with them.
TEST(TestImageBuilder, PlacesSystemBiosChainAndMarker) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(4, 0x1D0F, 0x0101)),
                  MakeTestModule(0x4000, "LOGO.BMP", PatternBytes(300, 3))};
  const auto image = BuildTestImage(recipe);
  ASSERT_EQ(image.size(), kSize128K);
  const auto places = PlacesOf(recipe);
  EXPECT_EQ(places.chain_start, 0x10000u);
  EXPECT_EQ(0, std::memcmp(image.data() + 0x1F900, "*BBSS*", 6));
  // With the window base 10000h added, this word and the next two give 1F000h, 1E000h and 14000h,
  // the checksum page, area end and checksum block that the layout tests expect.
  EXPECT_EQ(LoadLe16(image, 0x1F900 + 8), 0xF000);
  EXPECT_EQ(LoadLe16(image, 0x1F900 + 12), 0xE000);
  EXPECT_EQ(LoadLe16(image, 0x1F900 + 18), 0x4000);

  const auto bios = ReadChainBack(image, 0, 0x10000);
  ASSERT_EQ(bios.size(), 1u);
  EXPECT_EQ(bios[0].module_id, 0x5000);
  const auto chain = ReadChainBack(image, places.chain_start, places.area_end);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].module_id, 0x4080);
  EXPECT_EQ(chain[0].data, recipe.modules[0].data);
  EXPECT_EQ(chain[1].offset, places.module_offsets[1]);
  EXPECT_EQ(chain[1].header.name, "LOGO.BMP");
  // An LZH header keeps its packed size at offset 7. All ones there is erased flash, so the chain
  // ends at chain_end.
  EXPECT_EQ(LoadLe32(image, places.chain_end + 7), 0xFFFFFFFFu);
}

TEST(TestImageBuilder, OptionRomAndMicrocodeBlocksAreWellFormed) {
  const auto rom = MakeOptionRom(8, 0x1D0F, 0x2222);
  ASSERT_EQ(rom.size(), 8u * 512);
  unsigned sum = 0;
  for (auto b : rom) sum += b;
  // An option ROM's bytes must add up to zero modulo 256, and the word at 18h must lead to its
  // PCIR structure.
  EXPECT_EQ(sum % 256, 0u);
  const std::size_t pcir = LoadLe16(rom, 0x18);
  EXPECT_EQ(0, std::memcmp(rom.data() + pcir, "PCIR", 4));
  EXPECT_EQ(LoadLe16(rom, pcir + 4), 0x1D0F);
  EXPECT_EQ(LoadLe16(rom, pcir + 6), 0x2222);

  const auto update = MakeMicrocodeUpdate(0x2A, 0x0683, 16);
  std::uint32_t words = 0;
  // The 32-bit sum wraps on purpose: a well-formed update adds up to zero modulo 2^32.
  for (std::size_t i = 0; i < update.size(); i += 4) words += LoadLe32(update, i);
  EXPECT_EQ(words, 0u);
  for (std::size_t at : {0, 4, 8, 12, 16, 20}) EXPECT_NE(LoadLe32(update, at), 0u) << at;

  const auto bridge = MakeBridgeBlock(0x11223344, 0x55667788, 0x0102, 0x0630);
  std::uint32_t bridge_sum = 0;
  // The upper bound is inclusive: (1852 - 64) / 4 + 1 = 448 dwords, the last ending at byte 1855.
  for (std::size_t i = 64; i <= 1852; i += 4) bridge_sum += LoadLe32(bridge, i);
  EXPECT_EQ(bridge_sum, LoadLe32(bridge, 12));
}

TEST(TestImageBuilder, LargeImageKeepsItsSystemBiosWhereAsked) {
  TestImageSpec recipe;
  recipe.size = kSize1M;
  recipe.first_module = 0x80000;
  recipe.page_word = 0xF00E;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(100))};
  const auto image = BuildTestImage(recipe);
  const auto chain = ReadChainBack(image, 0x80000, 0x90000);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].module_id, 0x5000);
  // at(0) throws on an empty chain, so a missing module fails the test instead of reading out of
  // bounds.
  EXPECT_EQ(ReadChainBack(image, PlacesOf(recipe).chain_start, 0xFE000).at(0).module_id, 0x4012);
}

}  // namespace
}  // namespace tolvex::test
