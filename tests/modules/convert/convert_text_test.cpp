#include "modules/convert/convert_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/convert_files.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kHeader = {'-',  'M',  'I',  'B',  '-',  0x0B, 0x0C, 0x01, 0x00,
                       0x03, 0x01, 0x04, 0x4E, 0x17, 0x05, 0x01, 0x04, 0x00};

std::uint16_t Word(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The offset a far-offset word stands for.
std::uint32_t FarOffset(std::uint16_t word) { return (word & 0xFFFEu) | ((word & 1u) << 16); }

Bytes Convert(const std::string& text) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.txt", Bytes(text.begin(), text.end()));
  const Status status = ConvertTextFile((dir / "in.txt").string(), (dir / "out.doc").string());
  EXPECT_TRUE(status.ok) << status.reason;
  return ReadFileBytes(dir / "out.doc");
}

// A document built from its parts: header, text bytes, table of line starts.
Bytes Document(const Bytes& text, const std::vector<std::uint16_t>& starts) {
  Bytes b = kHeader;
  // The text starts at 22, after 18 header bytes and two words. "AB" with its two 0 bytes puts the
  // table at 26 and the end at 28. Bit 0 is not used for 64 KB here, so this suits short documents
  // alone.
  const auto table = static_cast<std::uint16_t>(22 + text.size());
  const auto end = static_cast<std::uint16_t>(table + 2 * starts.size());
  b.insert(b.end(), {static_cast<std::uint8_t>(table), static_cast<std::uint8_t>(table >> 8),
                     static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(end >> 8)});
  b.insert(b.end(), text.begin(), text.end());
  // The high byte is fixed at 0, so line starts given here must be below 256.
  for (std::uint16_t s : starts) b.insert(b.end(), {static_cast<std::uint8_t>(s), 0});
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MibCase {
  const char* name;
  std::string input;
  Bytes expected;
};

void PrintTo(const MibCase& c, std::ostream* os) { *os << c.name; }

class MibTextTest : public ::testing::TestWithParam<MibCase> {};

TEST_P(MibTextTest, BuildsTheDocument) {
  EXPECT_EQ(Convert(GetParam().input), GetParam().expected);
}

const Bytes kZero = {0};
const std::string kHundred(100, 'x');

// A line ends in a 0 byte, plus another where the next offset would be odd: "AB" gets two, "ABC"
// one. A wrapped line of 78 takes 80 bytes, so the next starts at 22 + 80 = 102. Tabs run to the
// next multiple of 8; from column 75 that is 5 spaces, 3 before the wrap and 2 after it. A
// carriage return stays in the text as an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Texts, MibTextTest,
    ::testing::Values(
        MibCase{"two_letters", "AB\n", Document(Text("AB") + Bytes{0, 0}, {0x16})},
        MibCase{"three_letters", "ABC\n", Document(Text("ABC") + kZero, {0x16})},
        MibCase{"long_line_wraps_at_78", kHundred + "\n",
                Document(Text(std::string(78, 'x')) + Bytes{0, 0} + Text(std::string(22, 'x')) +
                             Bytes{0, 0},
                         {22, 102})},
        MibCase{"tab_at_column_3", "abc\tZ\n", Document(Text("abc     Z") + kZero, {22})},
        MibCase{"tab_at_column_8", "abcdefgh\tZ\n",
                Document(Text("abcdefgh        Z") + kZero, {22})},
        MibCase{"tab_crossing_column_78", std::string(75, 'a') + "\tZ\n",
                Document(Text(std::string(75, 'a') + "   ") + Bytes{0, 0} + Text("  Z") + kZero,
                         {22, 102})},
        MibCase{"windows_line_ends", "A\r\nB\r\n",
                Document(Text("A\r") + Bytes{0, 0} + Text("B\r") + Bytes{0, 0}, {22, 26})},
        MibCase{"empty_input", "", Document({}, {})},
        MibCase{"last_line_without_line_feed", "AB\nCD",
                Document(Text("AB") + Bytes{0, 0} + Text("CD") + kZero, {22, 26})},
        MibCase{"byte_ff_ends_the_text",
                "AB\n\xFF"
                "CD\n",
                Document(Text("AB") + Bytes{0, 0}, {22})},
        MibCase{"control_and_high_bytes_are_kept", "\x01\x80\xFE\n",
                Document(Text("\x01\x80\xFE") + kZero, {22})}),
    [](const auto& info) { return std::string(info.param.name); });

// Regression: the magic was written as "--MIB-" and the last fixed byte
// (00) was dropped, shifting the header by one.
TEST(MibHeaderTest, IsTheFiveByteMagicAndThirteenFixedBytes) {
  const Bytes doc = Convert("AB\n");
  ASSERT_GE(doc.size(), 22u);
  const std::string magic(doc.begin(), doc.begin() + 5);
  EXPECT_EQ(magic, "-MIB-");
  EXPECT_EQ(Bytes(doc.begin() + 5, doc.begin() + 18),
            (Bytes{0x0B, 0x0C, 0x01, 0x00, 0x03, 0x01, 0x04, 0x4E, 0x17, 0x05, 0x01, 0x04, 0x00}));
}

TEST(MibLongTextTest, CrossesSixtyFourKilobytes) {
  // Lines of 77 characters and a line feed take 78 bytes each; line 839 runs
  // over offset 0xFFFF, which is kept 0.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::string(76, static_cast<char>('A' + i % 26)) + "#\n";
  const Bytes doc = Convert(text);
  ASSERT_GT(doc.size(), 0x10000u);
  EXPECT_EQ(doc[0xFFFF], 0);
  const std::uint32_t table = FarOffset(Word(doc, 18));
  EXPECT_GE(table, 0x10000u);
  EXPECT_EQ(Word(doc, 18) & 1, 1);
  // Bit 0 of the end word is masked off and the 64 KB part taken from the table's offset, as both
  // lie in the same half.
  EXPECT_EQ(FarOffset(Word(doc, 20) & 0xFFFE) | (table & 0x10000), doc.size());
  ASSERT_EQ(doc.size(), table + 2 * 1000);

  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t start = FarOffset(Word(doc, table + 2 * i));
    ASSERT_EQ(start % 2, 0u) << i;
    std::string line;
    for (std::uint32_t at = start; doc.at(at) != 0 || at == 0xFFFF; ++at)
      if (at != 0xFFFF) line += static_cast<char>(doc[at]);
    ASSERT_EQ(line, std::string(76, static_cast<char>('A' + i % 26)) + "#") << "line " << i;
  }
  EXPECT_EQ(Word(doc, table + 2 * 840), 9);  // 0x10008: low bits 8, bit 0 for 64 KB
}

TEST(MibLongTextTest, StopsAtTheSizeLimitWithTheLastLineOpen) {
  const Bytes doc = Convert(std::string(200000, 'q'));
  const std::uint32_t table = FarOffset(Word(doc, 18));
  // Each table entry is 2 bytes and the table runs to the end of the document, so its length gives
  // the line count.
  const std::size_t lines = (doc.size() - table) / 2;
  // The end must fall in a narrow window: one more table entry would reach 0x20000, and any
  // overshoot stays below 8 bytes.
  EXPECT_GE(table + 2 * (lines + 1), 0x20000u);
  EXPECT_LT(table + 2 * lines, 0x20000u + 8);
  EXPECT_NE(doc[table - 1], 0);  // the line cut by the limit has no 0 byte
  EXPECT_EQ(doc[0xFFFF], 0);
}

TEST(MibLongTextTest, AFullLineTableFits) {
  // Empty lines take 2 bytes each: the 16,384 line starts of the BIOS's
  // table run out long before the size limit.
  const Bytes doc = Convert(std::string(16384, '\n'));
  const std::uint32_t table = FarOffset(Word(doc, 18));
  // The table starts at 32790, below 64 KB, and ends at 65558, above it.
  EXPECT_EQ(table, 22u + 2 * 16384);
  EXPECT_EQ(doc.size(), table + 2 * 16384);
  EXPECT_EQ(FarOffset(Word(doc, table + 2 * 16383)), 22u + 2 * 16383);
}

TEST(MibLongTextTest, MoreLinesThanTheTableHoldsAreRefused) {
  // Lines past the table were once dropped without a word.
  for (const std::string& text :
       {std::string(16385, '\n'), std::string(16384, '\n') + "x", std::string(40000, '\n')}) {
    ScratchDir dir;
    WriteFileBytes(dir / "in.txt", Bytes(text.begin(), text.end()));
    const Status status = ConvertTextFile((dir / "in.txt").string(), (dir / "out.doc").string());
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.reason.find("more than 16384 lines"), std::string::npos) << status.reason;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.doc"));
  }
}

}  // namespace
}  // namespace tolvex::test
