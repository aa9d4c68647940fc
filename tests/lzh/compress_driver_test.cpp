// Compressing into a module's bytes: exact packed streams of the small
// cases, incompressible data, header fields and the progress lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "base/console.h"
#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

using CompressToArchiveTest = InScratchDir;

constexpr EncodeOptions kProgress{.stored = false, .progress = true};

// The two-code block of a literal b followed by one match of its run:
// lengths 1 for b and the length symbol, sent with a length code of two
// one-bit symbols (2: a run of 20 or more zeros, 3: length 1).
BitString LiteralAndMatchBlock(unsigned literal, unsigned length_symbol) {
  // Both zero runs are sent as their length minus 20, so literal must be at least 20 and at least
  // 20 symbols must lie between the two. For 'A' (65) and symbol 352 the table has 353 entries: a
  // run of 65 zeros sent as 45, length 1 for 'A', a run of 286 zeros sent as 266, length 1 for
  // 352.
  BitString b;
  b.Put(16, 2);
  b.Put("00100 000 000 001 00 001");
  b.Put(9, length_symbol + 1);
  b.Put("0").Put(9, literal - 20).Put("1");
  b.Put("0").Put(9, length_symbol - literal - 1 - 20).Put("1");
  // With a single distance class the match spends no bits on its distance, so the two one-bit
  // codes that follow are the whole body of the block.
  b.Put("0000 0000");  // one distance class, 0
  b.Put("0 1");
  return b;
}

// One literal and one match of 99 cover the 100 bytes. A match of n bytes has the symbol n + 253,
// here 352.
TEST_F(CompressToArchiveTest, HundredLettersAGiveTenPackedBytes) {
  CodecState codec;
  const Bytes archive = CompressBytes(codec, RepeatedByte('A', 100));
  const ModuleHeader h = ArchiveHeader(archive);
  EXPECT_EQ(std::string(h.method.begin(), h.method.end()), "-lh5-");
  EXPECT_EQ(h.packed_size, 10u);
  EXPECT_EQ(h.unpacked_size, 100u);
  EXPECT_EQ(h.data_crc, Crc(RepeatedByte('A', 100)));
  const BitString expected = LiteralAndMatchBlock('A', 99 + 253);
  // 16 bits of count, 19 of length code, 31 of literal table, 8 of distance table and 2 of codes;
  // 76 bits are padded to 10 bytes.
  EXPECT_EQ(expected.bits.size(), 76u);
  EXPECT_EQ(ArchiveData(archive), expected.ToBytes());
  EXPECT_EQ(archive.back(), 0);
  // header_size leaves out the size and sum bytes, hence the 2; the last 1 is the zero byte that
  // ends the archive.
  EXPECT_EQ(archive.size(), h.header_size + 2u + 10u + 1u);
}

// After the literal 255 bytes remain, which is symbol 508. That is one below 509, the symbol of
// the longest match, so a single match still covers the rest.
TEST_F(CompressToArchiveTest, TwoHundredFiftySixEqualBytesAreALiteralAndOneMatch) {
  CodecState codec;
  const Bytes archive = CompressBytes(codec, RepeatedByte('B', 256));
  EXPECT_EQ(ArchiveData(archive), LiteralAndMatchBlock('B', 255 + 253).ToBytes());
}

TEST_F(CompressToArchiveTest, EmptyInputIsAPackedModuleWithoutData) {
  CodecState codec;
  testing::internal::CaptureStdout();
  const Bytes module = EncodeModule(codec, {}, {0x7000, 0}, "empty.bin", kProgress);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Adding empty.bin  0.0%\n");
  const ModuleHeader h = ArchiveHeader(module);
  EXPECT_EQ(std::string(h.method.begin(), h.method.end()), "-lh5-");
  EXPECT_EQ(h.packed_size, 0u);
  EXPECT_EQ(h.unpacked_size, 0u);
  EXPECT_EQ(h.data_crc, 0);
  EXPECT_EQ(module.size(), h.header_size + 2u);
}

// Some boards cannot boot a stored module: data that does not compress is
// packed all the same, its stream a little longer than the data.
TEST_F(CompressToArchiveTest, IncompressibleInputIsPackedAllTheSame) {
  CodecState codec;
  const Bytes data = RandomBytes(11, 50000);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Bytes archive = EncodeModule(codec, data, {0x7000, 0}, "noise.bin", kProgress);
  archive.push_back(0);
  testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  const ModuleHeader h = ArchiveHeader(archive);
  EXPECT_EQ(std::string(h.method.begin(), h.method.end()), "-lh5-");
  EXPECT_GT(h.packed_size, 50000u);
  EXPECT_LT(h.packed_size, 50000u + 50000u / 16);
  const unsigned ratio = RatioPerMille(h.packed_size, h.unpacked_size);
  EXPECT_EQ(out, "Adding noise.bin  " + std::to_string(ratio / 10) + "." +
                     std::to_string(ratio % 10) + "%\n");
  EXPECT_GT(ratio, 1000u);
  EXPECT_EQ(h.unpacked_size, 50000u);
  EXPECT_EQ(h.data_crc, Crc(data));
  EXPECT_EQ(archive.size(), h.header_size + 2u + h.packed_size + 1u);
  const MemoryDecode d = DecodeArchiveBytes(archive);
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.out, data);
}

TEST_F(CompressToArchiveTest, ProgressDotsAndRatioLine) {
  struct Row {
    std::size_t size;
    std::size_t dots;
  };
  for (const Row row : {Row{8191, 0}, Row{8192, 1}, Row{8193, 1}, Row{16384, 2}, Row{40000, 4}}) {
    CodecState codec;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Bytes module =
        EncodeModule(codec, TextLike(5, row.size), {0x7000, 0}, "text.txt", kProgress);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // In a file of its own the dots' row ends.
    EXPECT_EQ(err, std::string(row.dots, '.') + (row.dots > 0 ? "\n" : "")) << row.size;
    EXPECT_TRUE(std::regex_match(out, std::regex("Adding text\\.txt  [1-9]?[0-9]\\.[0-9]%\n")))
        << out;
    const ModuleHeader h = ArchiveHeader(module);
    const unsigned ratio = RatioPerMille(h.packed_size, h.unpacked_size);
    EXPECT_NE(out.find(" " + std::to_string(ratio / 10) + "." + std::to_string(ratio % 10) + "%"),
              std::string::npos);
  }
}

// The progress lines go through the console: after the ratio line it knows
// the next message starts a row.
TEST_F(CompressToArchiveTest, ProgressLinesLeaveTheConsoleAtARowStart) {
  CodecState codec;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ConsoleWrite("[Logo] ROM is release");
  (void)EncodeModule(codec, TextLike(5, 20000), {0x7000, 0}, "text.txt", kProgress);
  const int column = ConsoleColumn();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      testing::internal::GetCapturedStdout().rfind("[Logo] ROM is releaseAdding text.txt ", 0), 0u);
  EXPECT_EQ(column, 1);
}

// 30000 bytes pass three 8192-byte steps, so dots would show up here if progress were on.
TEST_F(CompressToArchiveTest, WithoutProgressNothingIsPrinted) {
  CodecState codec;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CompressBytes(codec, TextLike(1, 30000));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CompressToArchiveTest, HeaderCarriesModuleIdAndStoredName) {
  CodecState codec;
  const Bytes archive = CompressBytes(codec, TextLike(2, 1000), "OPTROM.BIN", "40A0:0");
  EXPECT_EQ(archive[0], 35);  // header_size for a 10-character name
  EXPECT_EQ(Bytes(archive.begin() + 15, archive.begin() + 21),
            (Bytes{0x00, 0x00, 0xA0, 0x40, 0x20, 0x01}));
  EXPECT_EQ(std::string(archive.begin() + 22, archive.begin() + 32), "OPTROM.BIN");
  EXPECT_EQ(Bytes(archive.begin() + 34, archive.begin() + 37), (Bytes{0x20, 0x00, 0x00}));
  const ModuleHeader h = ArchiveHeader(archive);
  EXPECT_EQ(archive.size(), 37u + h.packed_size + 1u);  // data starts at 37
  EXPECT_EQ(archive[1], HeaderSum({archive.data() + 2, 35}));
}

TEST_F(CompressToArchiveTest, SecondCompressionCarriesOnlyItsOwnHeader) {
  CodecState codec;
  (void)CompressBytes(codec, TextLike(3, 20000), "a-rather-long-name.bin", "4080:0");
  const Bytes second_data = RepeatedByte('A', 100);
  const Bytes archive = CompressBytes(codec, second_data, "b", "40A3:2");
  const ModuleHeader h = ArchiveHeader(archive);
  EXPECT_EQ(h.name, "b");
  EXPECT_EQ(h.header_size, 26);
  EXPECT_EQ(h.module_id, 0x40A3);
  EXPECT_EQ(h.id_offset, 2);
  EXPECT_EQ(h.unpacked_size, 100u);
  EXPECT_EQ(h.data_crc, Crc(second_data));
  EXPECT_EQ(ArchiveData(archive), LiteralAndMatchBlock('A', 99 + 253).ToBytes());
  EXPECT_TRUE(ListDirectory(dir.path).empty()) << "compressing makes no file";
}

// Two separate states must agree, so the stream may depend on nothing but the input. The data
// mixes text, noise and a long run to bring in literals as well as matches.
TEST_F(CompressToArchiveTest, SameInputGivesSameBytesAcrossRuns) {
  const Bytes data = Concat({TextLike(9, 30000), RandomBytes(4, 3000), RepeatedByte(0, 5000)});
  CodecState one;
  const Bytes a = CompressBytes(one, data);
  CodecState two;
  const Bytes b = CompressBytes(two, data);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tolvex::test
