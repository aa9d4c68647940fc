// RemoveModule: the chain closes up, the freed bytes are erased, nothing at
// or beyond the area end changes.
#include "image/remove_module.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/bytes.h"
#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

// Removes modules from built images and compares every byte region with what a closed chain should
// look like. ChainOf makes the recipe, PlacesOf tells where its modules lie, and OpenedImage holds
// the file along with its original bytes. After RemoveModule the file is read back: the chain must
// be contiguous, the freed tail erased and the rest as before. Refused removals must leave the
// file identical, which is why the refusal tests compare it whole.
constexpr std::uint32_t kAreaEnd = 0x3E000;  // 256 KB image, marker in window 1

TestImageSpec ChainOf(std::vector<TestModule> modules) {
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.modules = std::move(modules);
  return recipe;
}

// The range is half open, and an empty one counts as erased. The caller must keep from at or below
// to, both within the vector.
bool ErasedFrom(const std::vector<std::uint8_t>& bytes, std::uint32_t from, std::uint32_t to) {
  return std::all_of(bytes.begin() + from, bytes.begin() + to,
                     [](std::uint8_t b) { return b == 0xFF; });
}

TEST(RemoveModule, ClosesTheChain) {
  struct Case {
    const char* name;
    std::vector<TestModule> modules;
    std::size_t remove;
  };
  const Case cases[] = {
      {"last_module",
       {MakeTestModule(0x4000, "A", PatternBytes(500)),
        MakeTestModule(0x4012, "B", PatternBytes(900, 1))},
       1},
      {"follower_of_70000_bytes_moves_in_three_pieces",
       {MakeTestModule(0x4000, "A", PatternBytes(1234)),
        MakeTestModule(0x4012, "BIG.BIN", PatternBytes(70000 - 8 - 28, 2))},
       0},
      {"three_followers",
       {MakeTestModule(0x4000, "A", PatternBytes(3000)),
        MakeTestModule(0x4080, "V", MakeOptionRom(4, 1, 2)),
        MakeTestModule(0x4012, "O", PatternBytes(10, 3)),
        MakeTestModule(0x4001, "M", PatternBytes(4096, 4))},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TestImageSpec recipe = ChainOf(c.modules);
    const auto places = PlacesOf(recipe);
    OpenedImage opened(BuildTestImage(recipe));
    const std::uint32_t offset = places.module_offsets[c.remove];
    // The extent is the full length of the module as stored, header and name included, not just
    // its data.
    const auto extent = static_cast<std::uint32_t>(MakeModuleBytes(c.modules[c.remove]).size());
    ASSERT_TRUE(RemoveModule(opened.image, offset, extent, kAreaEnd));
    const auto after = opened.Bytes();

    // The expected chain is the original list without the removed entry, so order, ids and data of
    // the remaining modules are all checked.
    auto expected = c.modules;
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.remove));
    const auto chain = ReadChainBack(after, places.chain_start, kAreaEnd);
    ASSERT_EQ(chain.size(), expected.size());
    // This runs through the chain as it should be: each module must begin exactly where the one
    // before it ends. After the loop it stands at the new chain end, from where everything up to
    // the area end must be erased. For last_module that is 500 + 29 = 529 bytes past the chain
    // start.
    std::uint32_t at = places.chain_start;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      EXPECT_EQ(chain[i].offset, at);
      EXPECT_EQ(chain[i].module_id, expected[i].module_id);
      EXPECT_EQ(chain[i].data, expected[i].data);
      at += static_cast<std::uint32_t>(MakeModuleBytes(expected[i]).size());
    }
    EXPECT_TRUE(ErasedFrom(after, at, kAreaEnd));
    // Modules ahead of the removed one, and whatever lies before the chain, must not be touched.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + offset, opened.original.begin()));
    EXPECT_TRUE(
        std::equal(after.begin() + kAreaEnd, after.end(), opened.original.begin() + kAreaEnd));
  }
}

TEST(RemoveModule, ModuleEndingAtTheAreaEndIsErasedWithoutReadingOn) {
  const TestImageSpec recipe = ChainOf({MakeTestModule(0x4000, "A", PatternBytes(100))});
  const auto places = PlacesOf(recipe);
  OpenedImage opened(BuildTestImage(recipe));
  const std::uint32_t offset = places.module_offsets[0];
  // The area end passed in is pulled down to the chain end, so there is no room for an end mark or
  // a follower behind the module. What lies beyond must stay as it was.
  const std::uint32_t area_end = places.chain_end;  // the module reaches it exactly
  ASSERT_TRUE(RemoveModule(opened.image, offset, area_end - offset, area_end));
  const auto after = opened.Bytes();
  EXPECT_TRUE(ErasedFrom(after, offset, area_end));
  EXPECT_TRUE(
      std::equal(after.begin() + area_end, after.end(), opened.original.begin() + area_end));
}

TEST(RemoveModule, ModuleRunningPastTheAreaEndIsRefused) {
  const TestImageSpec recipe = ChainOf({MakeTestModule(0x4000, "A", PatternBytes(100))});
  const auto places = PlacesOf(recipe);
  OpenedImage opened(BuildTestImage(recipe));
  const std::uint32_t offset = places.module_offsets[0];
  // Here the area end is one byte short of the module's end, the smallest overrun there is.
  EXPECT_FALSE(RemoveModule(opened.image, offset, places.chain_end - offset, places.chain_end - 1));
  // In 32 bits, offset + FFFFFFF0h comes out 16 below the offset and would pass a plain comparison
  // with the area end.
  EXPECT_FALSE(RemoveModule(opened.image, offset, 0xFFFFFFF0u, kAreaEnd));
  EXPECT_EQ(opened.Bytes(), opened.original);
}

// A follower that cannot be moved would be left behind erased bytes, where
// no walk finds it: the removal is refused before anything moves.
TEST(RemoveModule, DamagedFollowerRefusesTheRemoval) {
  struct Case {
    const char* name;
    std::uint32_t packed_size;
  };
  // The last size is all FFh, as erased flash reads, but the rest of the header is intact. It must
  // count as a damaged follower and not as the end of the chain.
  const Case cases[] = {
      {"follower_runs_past_area_end", 0x30000},
      {"follower_extent_wraps", 0xFFFFFFFE},
      {"follower_header_with_the_end_mark", 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto damaged = MakeModuleBytes(MakeTestModule(0x4012, "BAD", PatternBytes(64)));
    // The packed size is the little-endian 32-bit value at byte 7 of the header; changing it alone
    // leaves the module's actual bytes as they were.
    StoreLe32(damaged, 7, c.packed_size);
    TestModule raw;
    raw.raw = damaged;
    // The damaged module stands third, behind a sound follower. A removal that moved followers as
    // it met them would already have shifted B before finding the damage, and the comparison with
    // the original would fail.
    const TestImageSpec recipe = ChainOf({MakeTestModule(0x4000, "A", PatternBytes(300)),
                                          MakeTestModule(0x4001, "B", PatternBytes(200)), raw});
    const auto places = PlacesOf(recipe);
    OpenedImage opened(BuildTestImage(recipe));
    // Distance between two neighbouring modules, which equals the extent of the first because the
    // chain has no gaps.
    const std::uint32_t extent = places.module_offsets[1] - places.module_offsets[0];
    const Removal removal = RemoveModule(opened.image, places.module_offsets[0], extent, kAreaEnd);
    EXPECT_FALSE(removal);
    // The refusal reports the offset of the module that blocks it, not of the one to be removed.
    EXPECT_EQ(removal.stuck_follower, places.module_offsets[2]);
    EXPECT_EQ(opened.Bytes(), opened.original);
  }
}

// Stray bytes right after the chain travel with it and keep their distance
// from its end; data further on stays where it is.
TEST(RemoveModule, LeftoversTravelWithTheChain) {
  struct Case {
    const char* name;
    std::uint32_t at;  // from the chain end
    std::vector<std::uint8_t> bytes;
    bool carried;
  };
  // What decides is whether the bytes stop before the end of the 64-byte window behind the chain.
  // 63 bytes leave its last byte erased and are carried; 65 bytes run through it and count as
  // data, which stays. Cases starting at 1 leave the first byte behind the chain erased.
  const Case cases[] = {
      {"six_stray_bytes", 1, {0xE9, 0xBF, 0xE4, 0xB2, 0x2E, 0x00}, true},
      {"two_stray_bytes", 1, {0x2E, 0x00}, true},
      {"stray_bytes_into_the_packed_size", 1, {0xD5, 0xFD, 0x75, 0x7C, 0xA3, 0xE8, 0x00}, true},
      {"leftovers_filling_the_window_but_its_last_byte", 0, PatternBytes(63, 7), true},
      {"data_beyond_the_window", 0x42, PatternBytes(0x200, 8), false},
      {"data_running_on_past_the_window", 0, PatternBytes(65, 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TestModule> modules = {MakeTestModule(0x4000, "A", PatternBytes(300)),
                                             MakeTestModule(0x4012, "B", PatternBytes(200, 1))};
    const TestImageSpec recipe = ChainOf(modules);
    const auto places = PlacesOf(recipe);
    std::vector<std::uint8_t> image = BuildTestImage(recipe);
    const std::uint32_t stray_at = places.chain_end + c.at;
    // The stray bytes go in before the image is opened, so they belong to the original that the
    // later comparison uses.
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + stray_at);
    OpenedImage opened(image);
    const std::uint32_t extent = places.module_offsets[1] - places.module_offsets[0];
    ASSERT_TRUE(RemoveModule(opened.image, places.module_offsets[0], extent, kAreaEnd));
    const auto after = opened.Bytes();
    const auto chain = ReadChainBack(after, places.chain_start, kAreaEnd);
    // Only B may be found: carried bytes must not be read as another module.
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].module_id, 0x4012);
    const std::uint32_t new_end = places.chain_end - extent;
    // Carried bytes move down by the extent of A, 300 + 29 = 329, just as the chain end does, so
    // their distance from it stays the same.
    const std::uint32_t now_at = c.carried ? stray_at - extent : stray_at;
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), after.begin() + now_at));
    // Erased flash everywhere else between the new chain end and the area end.
    std::vector<std::uint8_t> expected(after.begin() + new_end, after.begin() + kAreaEnd);
    // The expected tail is erased flash with the stray bytes laid in at their final place.
    // Comparing it in one go also catches a second copy left at the old position.
    std::fill(expected.begin(), expected.end(), 0xFF);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + (now_at - new_end));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + new_end));
    EXPECT_TRUE(
        std::equal(after.begin() + kAreaEnd, after.end(), opened.original.begin() + kAreaEnd));
  }
}

}  // namespace
}  // namespace tolvex::test
