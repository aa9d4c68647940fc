// WriteChecksums, checked against sums the test computes itself.
#include "image/checksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "base/bytes.h"
#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

// Each case shapes a recipe, runs WriteChecksums on the opened image and recomputes the sums from
// the bytes before and after. The byte pair at the end of the pair page is checked in every case.
// The target then tells which other place has to bring the word sum to zero: a fixed word, the
// checksum block, or none. Further tests cover a second pass, images that must stay untouched and
// the checksums the builder writes itself.
enum class Target { kWord, kBlock, kNone };

// The shape function edits a default recipe. pair_page is a file offset, so it moves with the
// image size and the bank.
struct ChecksumCase {
  const char* name;
  std::function<void(TestImageSpec&)> shape;
  std::uint32_t pair_page;  // page whose last two bytes hold the pair
  Target target;
};

void Base(TestImageSpec& recipe) {
  recipe.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x1111)),
                    MakeTestModule(0x4000, "LOGO.BMP", PatternBytes(777, 4))};
}

const ChecksumCase kCases[] = {
    {"no_block_flag", Base, 0x1F000, Target::kWord},
    {"erased_block",
     [](TestImageSpec& s) {
       Base(s);
       // Bit 1 is the flag that LocateLayout reports as block_flag. Setting it is not enough for a
       // block to be used, as the next two cases show.
       s.flags = 2;
     },
     0x1F000, Target::kBlock},
    {"imd_block",
     [](TestImageSpec& s) {
       Base(s);
       s.flags = 2;
       s.block_page = BlockPage::kImd;
     },
     0x1F000, Target::kNone},
    {"older_generation_code_page",
     [](TestImageSpec& s) {
       Base(s);
       s.flags = 2;
       // The flag is set, yet the page holds code, so the fixed word must be used and the block
       // left alone.
       s.block_page = BlockPage::kCode;
     },
     0x1F000, Target::kWord},
    {"banked_1m",
     [](TestImageSpec& s) {
       Base(s);
       s.size = kSize1M;
       s.first_module = 0x80000;
       s.page_word = 0xF00E;
       s.flags = 2;
     },
     0xEF000, Target::kBlock},
    {"256k_without_system_bios",
     [](TestImageSpec& s) {
       Base(s);
       s.size = kSize256K;
       s.system_bios = false;
     },
     0x3F000, Target::kWord},
};

TEST(WriteChecksums, BalancesTheImageIndependentlyChecked) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    c.shape(recipe);
    const auto places = PlacesOf(recipe);
    OpenedImage opened(BuildTestImage(recipe));
    // WriteChecksums returns true without writing when the layout is not writable, so this has to
    // be ruled out before the sums mean anything.
    ASSERT_TRUE(opened.layout.writable) << opened.layout.problem;
    EXPECT_TRUE(WriteChecksums(opened.image, opened.layout));
    const auto before = opened.original;
    const auto after = opened.Bytes();
    const std::uint32_t first = recipe.first_module;

    const std::uint32_t pair = c.pair_page + 0xFFE;
    const std::uint8_t s = ByteSum(before, first, pair);
    EXPECT_EQ(after[pair], s);
    // The second byte moves by as much as the first, which keeps their difference. With 10h 20h
    // before and a sum of 35h, the pair becomes 35h 45h. The cast makes the result wrap at 256.
    EXPECT_EQ(after[pair + 1], static_cast<std::uint8_t>(before[pair + 1] + s - before[pair]));

    // Collects the offsets the pass may change. The loop at the end compares the whole image and
    // rejects a change anywhere else.
    std::set<std::uint32_t> allowed = {pair, pair + 1};
    const std::uint32_t word_at = places.top_base + 0x1E054;
    if (c.target == Target::kWord) {
      EXPECT_EQ(WordSum(after, first), 0);
      allowed.insert({word_at, word_at + 1});
    }
    if (c.target == Target::kBlock) {
      EXPECT_EQ(WordSum(after, first), 0);
      EXPECT_EQ(ByteSum(after, first, recipe.size), 0);
      const std::uint32_t block = places.checksum_block;
      std::size_t at = block + 2;
      // As little-endian words an entry adds 0000h + FFFEh, the same modulo 65536 as the erased
      // FFFFh + FFFFh it replaces, while its byte sum is one higher modulo 256. Entries thus
      // adjust the byte sum without disturbing the word sum. After the leading word the block has
      // room for 255 of them, enough for any remainder.
      while (at + 4 <= block + 1024u && after[at] == 0 && after[at + 1] == 0 &&
             after[at + 2] == 0xFE && after[at + 3] == 0xFF)
        at += 4;
      EXPECT_TRUE(std::all_of(after.begin() + at, after.begin() + block + 1024, [](std::uint8_t b) {
        return b == 0xFF;
      })) << "block form: word, entries 00 00 FE FF, then erased";
      for (std::uint32_t i = block; i < block + 1024; ++i) allowed.insert(i);
    }
    for (std::uint32_t i = 0; i < recipe.size; ++i)
      EXPECT_TRUE(before[i] == after[i] || allowed.count(i) != 0)
          << "changed byte at " << std::hex << i;
  }
}

TEST(WriteChecksums, SecondPassKeepsTheImageBalanced) {
  TestImageSpec recipe;
  Base(recipe);
  recipe.flags = 2;
  OpenedImage opened(BuildTestImage(recipe));
  EXPECT_TRUE(WriteChecksums(opened.image, opened.layout));
  // This pass meets a block that the first one has already filled, so its old contents must not
  // upset the new sums.
  EXPECT_TRUE(WriteChecksums(opened.image, opened.layout));
  const auto twice = opened.Bytes();
  EXPECT_EQ(WordSum(twice, 0), 0);
  EXPECT_EQ(ByteSum(twice, 0, recipe.size), 0);
}

TEST(WriteChecksums, NeverWritesAnImageThatIsNotWritable) {
  const std::function<void(TestImageSpec&)> shapes[] = {
      [](TestImageSpec& s) { s.marker = false; },
      [](TestImageSpec& s) { s.system_bios = false; },
      [](TestImageSpec& s) {
        s.size = kSize512K;
        s.system_bios = false;
      },
  };
  for (const auto& shape : shapes) {
    TestImageSpec recipe;
    shape(recipe);
    OpenedImage opened(BuildTestImage(recipe));
    EXPECT_FALSE(opened.layout.writable);
    // True here does not mean that anything was written: a caller has to look at layout.writable
    // to tell the cases apart.
    EXPECT_TRUE(WriteChecksums(opened.image, opened.layout));
    EXPECT_EQ(opened.Bytes(), opened.original);
  }
}

TEST(WriteChecksums, BuilderChecksumsAgreeWithThePass) {
  TestImageSpec recipe;
  Base(recipe);
  recipe.flags = 2;
  recipe.checksums = true;
  OpenedImage opened(BuildTestImage(recipe));
  // No pass runs in this test: original holds the builder's own bytes, which must meet the same
  // two sums.
  EXPECT_EQ(WordSum(opened.original, 0), 0);
  EXPECT_EQ(ByteSum(opened.original, 0, recipe.size), 0);
}

}  // namespace
}  // namespace tolvex::test
