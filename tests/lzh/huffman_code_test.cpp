// Code building on the encoder side and table building on the decoder side.
#include "lzh/huffman_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "lzh/decode_table.h"
#include "lzh/lh5_format.h"

namespace tolvex {
namespace {

// Result of one BuildCode call. A root below the alphabet size is itself the symbol, as 300 is for
// a lone symbol among 510; otherwise it is an inner node.
struct Built {
  unsigned root = 0;
  std::vector<std::uint8_t> len;
  std::vector<std::uint16_t> code;
};

Built Build(std::vector<std::uint16_t> counts) {
  const auto n = static_cast<unsigned>(counts.size());
  // n leaves need up to n - 1 inner nodes, hence 2n - 1 slots. counts must not be empty, as the
  // unsigned 2 * 0 - 1 would wrap to a huge size.
  std::vector<std::uint16_t> freq(2 * n - 1, 0);
  std::copy(counts.begin(), counts.end(), freq.begin());
  Built b;
  // 0xEE is no valid code length, so an entry that BuildCode leaves unwritten shows up in the
  // length checks.
  b.len.assign(n, 0xEE);
  b.code.assign(n, 0);
  HuffmanTree tree;
  b.root = BuildCode(n, freq.data(), b.len.data(), b.code.data(), tree);
  return b;
}

// Measures the code space used in units of 2^-16, so a complete code gives 65536: lengths 1, 2, 3,
// 4, 4 add 32768 + 16384 + 8192 + 4096 + 4096. Lengths must not exceed 16, or the shift count goes
// negative.
std::uint32_t KraftSum(const std::vector<std::uint8_t>& len) {
  std::uint32_t sum = 0;
  for (std::uint8_t l : len)
    if (l != 0) sum += 1u << (16 - l);
  return sum;
}

// Codes are canonical: within a length they rise with the symbol; a shorter
// code's value, extended with zeros, is below every longer code.
void ExpectCanonical(const Built& b) {
  std::map<unsigned, std::vector<unsigned>> by_length;
  for (unsigned s = 0; s < b.len.size(); ++s)
    if (b.len[s] != 0) by_length[b.len[s]].push_back(s);
  std::uint32_t expected = 0;
  unsigned previous_length = 0;
  for (const auto& [length, symbols] : by_length) {
    // Lengths 1, 2, 3, 4, 4 expect 0, 10, 110, 1110, 1111: after 110 the counter stands at 7, and
    // one shift makes it 14.
    expected <<= (length - previous_length);
    for (unsigned s : symbols) {
      EXPECT_EQ(b.code[s], expected) << "symbol " << s;
      ++expected;
    }
    previous_length = length;
  }
}

TEST(BuildCode, FewerThanTwoSymbols) {
  const Built none = Build(std::vector<std::uint16_t>(14, 0));
  EXPECT_EQ(none.root, 0u);
  EXPECT_EQ(none.code[0], 0);
  std::vector<std::uint16_t> one(510, 0);
  one[300] = 77;
  const Built single = Build(one);
  EXPECT_EQ(single.root, 300u);
  EXPECT_EQ(single.code[300], 0);
  // A lone symbol needs no bits because root already names it.
  EXPECT_TRUE(std::all_of(single.len.begin(), single.len.end(), [](auto l) { return l == 0; }));
}

TEST(BuildCode, TwoSymbolsGetOneBitEach) {
  std::vector<std::uint16_t> counts(510, 0);
  counts[65] = 1;
  counts[352] = 1;
  const Built b = Build(counts);
  EXPECT_GE(b.root, 510u);
  EXPECT_EQ(b.len[65], 1);
  EXPECT_EQ(b.len[352], 1);
  EXPECT_EQ(b.code[65], 0);
  EXPECT_EQ(b.code[352], 1);
}

TEST(BuildCode, LengthsFollowFrequencies) {
  // The merges are 1+1, 2+2, 4+4 and 8+8, each one pushing the symbols merged before it a level
  // deeper.
  const Built b = Build({8, 4, 2, 1, 1, 0, 0});
  EXPECT_EQ((std::vector<std::uint8_t>(b.len.begin(), b.len.end())),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 4, 0, 0}));
  EXPECT_EQ(KraftSum(b.len), 1u << 16);
  ExpectCanonical(b);
}

TEST(BuildCode, TreeDeeperThanSixteenIsReshaped) {
  // Fibonacci counts make a tree one level deeper per symbol.
  std::vector<std::uint16_t> counts(22, 0);
  // Merging these 22 counts gives a chain 21 levels deep, past the limit of 16, while their sum of
  // 46367 still fits in 16 bits.
  counts[0] = counts[1] = 1;
  for (unsigned i = 2; i < counts.size(); ++i)
    counts[i] = static_cast<std::uint16_t>(counts[i - 1] + counts[i - 2]);
  testing::internal::CaptureStderr();
  const Built b = Build(counts);
  const std::string err = testing::internal::GetCapturedStderr();
  // BuildCode writes "17" to standard error while it reshapes, so empty text would mean that this
  // path was not taken.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.size() % 2, 0u);
  for (std::size_t i = 0; i < err.size(); i += 2) EXPECT_EQ(err.substr(i, 2), "17");
  EXPECT_TRUE(std::all_of(b.len.begin(), b.len.end(), [](auto l) { return l >= 1 && l <= 16; }));
  // Cutting codes to 16 bits takes up extra code space; an exact sum shows that other codes were
  // lengthened to make up for it.
  EXPECT_EQ(KraftSum(b.len), 1u << 16);
  // The most frequent symbols keep the shortest codes.
  for (unsigned i = 1; i < counts.size(); ++i) EXPECT_LE(b.len[i], b.len[i - 1]);
  ExpectCanonical(b);
}

TEST(BuildCode, ShallowTreeIsLeftAlone) {
  std::vector<std::uint16_t> counts(19);
  for (unsigned i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::uint16_t>(1 + i % 3);
  testing::internal::CaptureStderr();
  const Built b = Build(counts);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(KraftSum(b.len), 1u << 16);
  ExpectCanonical(b);
}

struct Table {
  bool ok = false;
  // Must hold 1 << bits entries, so MakeTable can take at most 12 bits.
  std::array<std::uint16_t, 4096> entries{};
  std::array<std::uint8_t, 4096> entry_len{};
  HuffmanTree tree;
};

Table MakeTable(const std::vector<std::uint8_t>& len, unsigned bits) {
  Table t;
  t.ok = BuildDecodeTable(static_cast<unsigned>(len.size()), len.data(), bits, t.entries.data(),
                          t.entry_len.data(), t.tree);
  return t;
}

// Looks up a 16-bit window the way the decoder does.
unsigned Lookup(const Table& t, unsigned alphabet, unsigned bits, std::uint32_t window) {
  unsigned j = t.entries[window >> (16 - bits)];
  // The mask starts at the first bit after the table index. With 12 index bits it is 8, and a
  // 16-bit code takes up to four steps through the tree.
  for (std::uint32_t mask = 1u << (15 - bits); j >= alphabet; mask >>= 1)
    j = (window & mask) ? t.tree.one[j] : t.tree.zero[j];
  return j;
}

TEST(BuildDecodeTable, RefusesCodesThatAreNotCompletePrefixCodes) {
  struct Row {
    const char* fault;
    std::vector<std::uint8_t> len;
  };
  // A complete code sums to 65536. The long over-full row reaches 65537, and the row of twice the
  // space 131072, which 16-bit arithmetic could not tell from a complete code. The last row sums
  // to exactly 65536 and must be refused for its lengths of 17 alone.
  const Row rows[] = {
      {"incomplete_single_length_one", {1, 0, 0}},
      {"incomplete_all_zero", {0, 0, 0, 0}},
      {"over_full_three_of_length_one", {1, 1, 1}},
      {"over_full_by_one_long_code",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16}},
      {"over_full_twice_the_space", {1, 1, 1, 1}},
      {"length_above_sixteen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17}},
  };
  for (const Row& row : rows) EXPECT_FALSE(MakeTable(row.len, 8).ok) << row.fault;
}

TEST(BuildDecodeTable, DecodesEveryCodeOfAnEncoderBuiltCode) {
  // A skewed code with lengths up to 16 over 510 symbols: long codes go
  // through the overflow tree.
  std::vector<std::uint16_t> counts(lh5::kCodeSymbols, 0);
  std::uint16_t a = 1, b2 = 1;
  for (unsigned s = 3; s < counts.size(); s += 25) {  // Fibonacci counts: a deep tree
    counts[s] = a;
    const std::uint16_t next = static_cast<std::uint16_t>(a + b2);
    a = b2;
    b2 = next;
  }
  testing::internal::CaptureStderr();
  const Built b = Build(counts);
  testing::internal::GetCapturedStderr();
  // Without codes of the full 16 bits the walk past the table would go untested.
  ASSERT_EQ(*std::max_element(b.len.begin(), b.len.end()), 16);
  const Table t = MakeTable(b.len, lh5::kCodeTableBits);
  ASSERT_TRUE(t.ok);
  for (unsigned s = 0; s < b.len.size(); ++s) {
    if (b.len[s] == 0) continue;
    const std::uint32_t window = static_cast<std::uint32_t>(b.code[s]) << (16 - b.len[s]);
    EXPECT_EQ(Lookup(t, lh5::kCodeSymbols, lh5::kCodeTableBits, window), s);
    // Whatever bits follow the code do not change the symbol.
    const std::uint32_t noisy = window | ((1u << (16 - b.len[s])) - 1);
    EXPECT_EQ(Lookup(t, lh5::kCodeSymbols, lh5::kCodeTableBits, noisy), s);
    // Longer codes share their table slot with others of the same prefix, so no single length
    // could be expected there.
    if (b.len[s] <= lh5::kCodeTableBits) {
      EXPECT_EQ(t.entry_len[window >> (16 - lh5::kCodeTableBits)], b.len[s]);
    }
  }
}

}  // namespace
}  // namespace tolvex
