// The space after the chain: which bytes are leftovers, where data limits
// the free space, and the room an add has.
#include "image/space_after_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kChainEnd = 0x12000;
constexpr std::uint32_t kAreaEnd = 0x1E000;  // the builder's 128 KB image
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Placed {
  std::uint32_t at;  // from the chain end
  Bytes bytes;
};

struct SpaceCase {
  const char* name;
  std::vector<Placed> placed;
  std::uint32_t leftover_from;  // from the chain end; kNone: no leftovers
  std::uint32_t leftover_end;
  std::uint32_t free_end;  // from the chain end; kNone: the area end
  std::uint32_t room;      // kNone: up to the area end
  std::uint32_t chain_end = kChainEnd;
  bool block_flag = false;  // the checksum block, erased, at 14000h
};

TEST(SpaceAfterChain, LeftoversDataAndRoom) {
  Bytes gap_then_data = PatternBytes(200, 6);
  std::fill(gap_then_data.begin() + 8, gap_then_data.begin() + 40, 0xFF);
  const SpaceCase cases[] = {
      {"erased_flash", {}, kNone, 0, kNone, kNone},
      // The end mark's first byte is erased, the stray bytes follow it.
      {"six_stray_bytes", {{1, {0xE9, 0xBF, 0xE4, 0xB2, 0x2E, 0x00}}}, 1, 7, kNone, kNone},
      {"two_stray_bytes", {{1, {0x2E, 0x00}}}, 1, 3, kNone, kNone},
      {"stray_bytes_into_the_packed_size",
       {{1, {0xD5, 0xFD, 0x75, 0x7C, 0xA3, 0xE8, 0x00}}},
       1,
       8,
       kNone,
       kNone},
      {"leftovers_up_to_the_window's_last_byte_but_one",
       {{0, PatternBytes(63, 1)}},
       0,
       63,
       kNone,
       kNone},
      {"data_far_above", {{0x8000, PatternBytes(7975, 2)}}, kNone, 0, 0x8000, 0x8000 - 11},
      {"data_right_after_the_window", {{64, PatternBytes(100, 3)}}, kNone, 0, 64, 64 - 11},
      {"leftovers_and_data_further_on",
       {{1, {0x2E, 0x00}}, {0x100, PatternBytes(10, 4)}},
       1,
       3,
       0x100,
       0x100 - 11},
      {"bytes_that_run_on_to_the_window's_end", {{0, PatternBytes(64, 5)}}, kNone, 0, 0, 0},
      {"an_end_mark_then_data_into_the_window", {{11, PatternBytes(100, 5)}}, kNone, 0, 11, 0},
      {"a_gap_inside_the_window_then_data", {{0, gap_then_data}}, kNone, 0, 0, 0},
      {"chain_ending_at_the_walk_limit", {}, kNone, 0, kNone, 0, kAreaEnd - 64},
      {"chain_ending_one_byte_before_it", {}, kNone, 0, kNone, 65, kAreaEnd - 65},
      // The end of the run writes the flagged block even where it is erased.
      {"erased_checksum_block_further_on", {}, kNone, 0, 0x2000, 0x2000 - 11, kChainEnd, true},
      {"chain_ending_inside_the_checksum_block", {}, kNone, 0, 0, 0, 0x14100, true},
      {"data_before_the_checksum_block",
       {{0x100, PatternBytes(10, 4)}},
       kNone,
       0,
       0x100,
       0x100 - 11,
       kChainEnd,
       true},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    if (c.block_flag) recipe.flags = 2;
    Bytes bytes = BuildTestImage(recipe);
    for (const Placed& p : c.placed)
      std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + c.chain_end + p.at);
    OpenedImage opened(bytes);
    ASSERT_EQ(opened.layout.area_end, kAreaEnd);
    const SpaceAfterChain space = MeasureSpaceAfterChain(opened.image, opened.layout, c.chain_end);
    EXPECT_EQ(space.chain_end, c.chain_end);
    if (c.leftover_from == kNone) {
      EXPECT_EQ(space.leftover_from, space.leftover_end);
    } else {
      EXPECT_EQ(space.leftover_from, c.chain_end + c.leftover_from);
      EXPECT_EQ(space.leftover_end, c.chain_end + c.leftover_end);
    }
    const SpaceLimit limit = c.free_end == kNone                ? SpaceLimit::kAreaEnd
                             : c.block_flag && c.placed.empty() ? SpaceLimit::kChecksumBlock
                                                                : SpaceLimit::kData;
    EXPECT_EQ(space.limit, limit);
    EXPECT_EQ(space.free_end, c.free_end == kNone ? kAreaEnd : c.chain_end + c.free_end);
    EXPECT_EQ(space.room, c.room == kNone ? kAreaEnd - c.chain_end : c.room);
    EXPECT_EQ(DataAtChainEnd(space), limit == SpaceLimit::kData && c.free_end < 64);
    // The overflow is the whole shortfall, however large.
    EXPECT_EQ(Overflow(space, space.room), 0u);
    EXPECT_EQ(Overflow(space, std::uint64_t{space.room} + 0x13F29), 0x13F29u);
  }
}

}  // namespace
}  // namespace tolvex::test
