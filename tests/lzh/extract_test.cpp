// Decoding an archive's module as the callers that take it only when it
// decodes do: what it gives, its notices, its fatal ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

using ExtractFirstModuleTest = InScratchDir;

// Archives are decoded intact and then with one thing damaged, to pin down which faults still give
// data, which give only a message and which are fatal. WithHeaderByte patches its own copy: it
// sets the byte, then recomputes byte 1 as the sum over the archive[0] bytes from offset 2.
// Without that second step a patched header would fail on its sum before the check under test is
// reached.
Bytes WithHeaderByte(Bytes archive, std::size_t offset, std::uint8_t value) {
  archive[offset] = value;
  archive[1] = HeaderSum({archive.data() + 2, archive[0]});
  return archive;
}

TEST_F(ExtractFirstModuleTest, DecodesWhatTheDriverWrote) {
  CodecState codec;
  // One codec serves all four inputs, so state left by one archive must not show in the next. The
  // run of 8193 bytes is one longer than the 8 KiB window of -lh5-.
  for (const Bytes& data :
       {Bytes{}, RepeatedByte('Q', 8193), TextLike(8, 70000), RandomBytes(2, 9000)}) {
    const Bytes archive = CompressBytes(codec, data);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExtractArchive(codec, archive), data) << data.size();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(ExtractFirstModuleTest, Lh4DecodesLikeLh5) {
  CodecState codec;
  const Bytes data = TextLike(4, 30000);
  // The method name starts at offset 2, so offset 5 is its digit. The data may still hold
  // distances as long as -lh5- allows, and the -lh4- label must not refuse them.
  const Bytes archive = WithHeaderByte(CompressBytes(codec, data), 5, '4');
  EXPECT_EQ(ExtractArchive(codec, archive), data);
}

TEST_F(ExtractFirstModuleTest, UnknownMethodIsANoticeAndNoData) {
  CodecState codec;
  const Bytes archive = WithHeaderByte(CompressBytes(codec, TextLike(4, 3000)), 5, '6');
  testing::internal::CaptureStderr();
  const DecodedModule decoded = DecodeModule(codec, archive);
  EXPECT_FALSE(RequireDecodedData(decoded, "bios.rom"));
  // The notice gives the digit as its character code: '6' is 54 in ASCII.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown method: 54\n");
  EXPECT_TRUE(decoded.data.empty());
}

TEST_F(ExtractFirstModuleTest, CrcMismatchWarnsButWritesTheData) {
  CodecState codec;
  const Bytes data = TextLike(6, 5000);
  Bytes archive = CompressBytes(codec, data);
  // The size byte does not count the header's first two bytes. With a size byte of 34 the header
  // is 36 bytes long and its CRC starts at 31, five bytes before the end.
  const std::size_t crc_at = archive[0] - 3u;
  archive = WithHeaderByte(archive, crc_at, static_cast<std::uint8_t>(archive[crc_at] ^ 0xFF));
  testing::internal::CaptureStderr();
  const DecodedModule decoded = DecodeModule(codec, archive);
  EXPECT_TRUE(RequireDecodedData(decoded, "damaged.lzh"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("CRC"), std::string::npos) << err;
  EXPECT_NE(err.find("damaged.lzh"), std::string::npos) << err;
  EXPECT_EQ(decoded.data, data);
}

TEST_F(ExtractFirstModuleTest, ArchiveWithoutModuleIsAFailure) {
  CodecState codec;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RequireDecoded(DecodeModule(codec, Bytes{0}), "bios.rom"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No module"), std::string::npos);
}

TEST_F(ExtractFirstModuleTest, FatalEnds) {
  CodecState seed;
  const Bytes good = CompressBytes(seed, TextLike(7, 20000));
  Bytes sum_error = good;
  // Byte 1 stays as it was, so the stored sum no longer matches.
  sum_error[10] ^= 1;
  Bytes bad_table = good;
  // The data starts at the size byte + 2, and the block's 16-bit count fills its first two bytes.
  // The top five bits of the next byte are the length-code count.
  bad_table[bad_table[0] + 2 + 2] = 0xFF;  // length-code count 31
  Bytes truncated = good;
  truncated.resize(good.size() - 40);
  Bytes stored = MakeArchive("-lh0-", RandomBytes(1, 100), 100, 0);
  // Drops the end mark and 19 data bytes, leaving 81 of the 100 the header promises.
  stored.resize(stored.size() - 20);
  struct Row {
    const char* fault;
    Bytes archive;
    const char* message;
  };
  const Row rows[] = {
      {"header_sum_error", sum_error, "^Header sum error\n$"},
      {"header_name_longer_than_header", WithHeaderByte(good, 21, 200), "Header size error"},
      {"header_cut_short", Bytes(good.begin(), good.begin() + 20), "^Can't read\n$"},
      {"length_code_count_above_19", bad_table, "^Bad table\n$"},
      {"packed_data_cut_short", truncated, "^Can't read\n$"},
      {"stored_data_cut_short", stored, "^Can't read\n$"},
  };
  for (const Row& row : rows) {
    EXPECT_FATAL(
        {
          CodecState codec;
          (void)RequireDecoded(DecodeModule(codec, row.archive), "bios.rom");
        },
        row.message)
        << row.fault;
  }
}

}  // namespace
}  // namespace tolvex::test
