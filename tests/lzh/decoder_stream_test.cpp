// The decoder on hand-built streams: the block header forms, match copies,
// methods, and malformed input that must be refused without overrunning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "lzh/codec_work.h"
#include "lzh/module_codec.h"
#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

// Length-code table of one symbol x: every code length read through it is
// x - 2 and costs no bits.
constexpr const char* kLengthCodeAllEight = "00000 01010";  // symbol 10: length 8
// Length-code lengths of two one-bit symbols: 2 (a long zero run) is 0,
// 3 (length 1) is 1.
constexpr const char* kLengthCodeRunAndOne = "00100 000 000 001 00 001";
constexpr const char* kOnlyDistanceZero = "0000 0000";

Bytes Stream(const BitString& bits) { return bits.ToBytes(); }

// 256 literals of 8 bits each: the code of byte b is b itself.
BitString PlainLiteralBlock(std::uint16_t count) {
  BitString b;
  b.Put(16, count).Put(kLengthCodeAllEight).Put(9, 256).Put(kOnlyDistanceZero);
  return b;
}

// 'Z' then a 256-byte match with distance code 0: two one-bit codes.
BitString RunOfZ() {
  BitString b;
  b.Put(16, 2).Put(kLengthCodeRunAndOne);
  b.Put(9, 510).Put("0").Put(9, 90 - 20).Put("1").Put("0").Put(9, 418 - 20).Put("1");
  b.Put(kOnlyDistanceZero);
  b.Put("0 1");
  return b;
}

TEST(DecoderStreams, LiteralTableByLookupAloneConsumesNoBits) {
  BitString b = PlainLiteralBlock(5);
  for (char c : std::string("HELLO")) b.Put(8, static_cast<std::uint8_t>(c));
  const Bytes expected = {'H', 'E', 'L', 'L', 'O'};
  const MemoryDecode d = DecodeArchiveBytes(MakeArchive("-lh5-", Stream(b), 5, Crc(expected)));
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.out, expected);
  EXPECT_EQ(d.crc, Crc(expected));
}

TEST(DecoderStreams, DistanceZeroRepeatsThePreviousByte) {
  const Bytes expected(257, 'Z');
  for (const char* method : {"-lh5-", "-lh4-"}) {
    const MemoryDecode d = DecodeArchiveBytes(MakeArchive(method, Stream(RunOfZ()), 257, 0));
    EXPECT_EQ(d.status, DecodeStatus::kOk) << method;
    EXPECT_EQ(d.out, expected) << method;
  }
}

TEST(DecoderStreams, StoredModules) {
  const Bytes data = RandomBytes(3, 20000);
  const MemoryDecode whole = DecodeArchiveBytes(MakeArchive("-lh0-", data, 20000, Crc(data)));
  EXPECT_EQ(whole.status, DecodeStatus::kOk);
  EXPECT_EQ(whole.out, data);
  EXPECT_EQ(whole.crc, Crc(data));
  const MemoryDecode empty = DecodeArchiveBytes(MakeArchive("-lh0-", {}, 0, 0));
  EXPECT_EQ(empty.status, DecodeStatus::kOk);
  EXPECT_TRUE(empty.out.empty());
  const MemoryDecode empty_lh5 = DecodeArchiveBytes(MakeArchive("-lh5-", {}, 0, 0));
  EXPECT_EQ(empty_lh5.status, DecodeStatus::kOk);
  // Shorter than its size: the data ends, or the header says fewer bytes.
  Bytes cut = MakeArchive("-lh0-", data, 20000, Crc(data));
  cut.resize(cut.size() - 100);
  EXPECT_EQ(DecodeArchiveBytes(cut).status, DecodeStatus::kShortData);
  EXPECT_EQ(DecodeArchiveBytes(MakeArchive("-lh0-", data, 20001, 0)).status,
            DecodeStatus::kShortData);
}

TEST(DecoderStreams, UnknownMethods) {
  for (const char* method : {"-lh6-", "-lh7-", "-lz5-", "-lh1-", "-lhd-", "xlh5-", "-lh5x"}) {
    EXPECT_EQ(DecodeArchiveBytes(MakeArchive(method, Stream(RunOfZ()), 257, 0)).status,
              DecodeStatus::kUnknownMethod)
        << method;
  }
}

TEST(DecoderStreams, MalformedTablesEndInBadTable) {
  struct Row {
    const char* fault;
    BitString bits;
  };
  auto header = [](const char* tail) {
    BitString b;
    b.Put(16, 1).Put(tail);
    return b;
  };
  auto with_plain_literals = [](const char* tail) {
    BitString b;
    b.Put(16, 1).Put(kLengthCodeAllEight).Put(9, 256).Put(tail);
    return b;
  };
  auto with_one_bit_length_code = [](const char* tail) {
    BitString b;
    b.Put(16, 1).Put(kLengthCodeRunAndOne).Put(tail);
    return b;
  };
  const Row rows[] = {
      {"length_code_count_above_19", header("10100")},
      {"length_code_only_symbol_above_18", header("00000 10011")},
      {"length_code_length_above_16", header("00001 111 1111111111 0")},
      {"length_code_incomplete", header("00011 001 000 000 00")},
      {"length_code_over_full", header("00011 001 001 001 00")},
      {"literal_count_above_510", header("00000 01010 111111111")},
      {"literal_only_symbol_above_509", header("00000 01010 000000000 111111110")},
      {"literal_zero_run_past_end", with_one_bit_length_code("111111110 0 111111111")},
      {"literal_code_incomplete", with_one_bit_length_code("000000001 1")},
      {"literal_code_over_full", header("00000 00011 000000011")},
      {"distance_count_above_14", with_plain_literals("1111")},
      {"distance_only_class_above_13", with_plain_literals("0000 1110")},
      {"distance_code_incomplete", with_plain_literals("0001 001")},
      {"distance_length_above_16", with_plain_literals("0001 111 1111111111 0")},
  };
  for (const Row& row : rows) {
    Bytes data = row.bits.ToBytes();
    data.resize(data.size() + 8, 0);  // the refusal must not come from truncation
    EXPECT_EQ(DecodeArchiveBytes(MakeArchive("-lh5-", data, 100, 0)).status,
              DecodeStatus::kBadTable)
        << row.fault;
  }
}

TEST(DecoderStreams, StreamsThatNeedBitsPastTheirEndAreTruncated) {
  BitString hello = PlainLiteralBlock(5);
  for (char c : std::string("HELLO")) hello.Put(8, static_cast<std::uint8_t>(c));
  const Bytes full = hello.ToBytes();
  struct Row {
    const char* fault;
    Bytes data;
    std::uint32_t unpacked_size;
  };
  const Row rows[] = {
      {"last_code_cut_off", Bytes(full.begin(), full.end() - 1), 5},
      {"more_bytes_than_the_stream_holds", full, 6},
      {"huge_size_on_a_tiny_stream", full, 0xFFFFFFF0u},
      {"no_data_at_all", {}, 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DecodeArchiveBytes(MakeArchive("-lh5-", row.data, row.unpacked_size, 0)).status,
              DecodeStatus::kTruncated)
        << row.fault;
  // The look-ahead past the end is no consumption: the exact stream is fine.
  EXPECT_EQ(DecodeArchiveBytes(MakeArchive("-lh5-", full, 5, 0)).status, DecodeStatus::kOk);
}

TEST(DecoderStreams, ArchiveShorterThanItsPackedSizeIsTruncated) {
  BitString hello = PlainLiteralBlock(5);
  for (char c : std::string("HELLO")) hello.Put(8, static_cast<std::uint8_t>(c));
  Bytes archive = MakeArchive("-lh5-", hello.ToBytes(), 5, 0);
  archive.resize(archive.size() - 3);  // drops the end byte and two data bytes
  EXPECT_EQ(DecodeArchiveBytes(archive).status, DecodeStatus::kTruncated);
}

}  // namespace
}  // namespace tolvex::test

namespace tolvex::test {
namespace {

// Packed bytes in memory decode as the same bytes read from a file do, chunk
// by chunk past many history moves, with the same refusals at the end.
TEST(DecoderStreams, PackedBytesInMemoryDecodeAsFromAFile) {
  const Bytes data = Concat(
      {TextLike(4, 200000), RandomBytes(9, 30000), RepeatedByte(7, 90000), TextLike(5, 150000)});
  CodecState codec;
  const Bytes archive = [&] {
    ScratchDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    Bytes made = CompressBytes(codec, data);
    std::filesystem::current_path(previous);
    return made;
  }();
  const Bytes packed = ArchiveData(archive);
  struct Row {
    const char* name;
    Bytes packed;
    std::size_t size;
    DecodeStatus status;
  };
  const Row rows[] = {
      {"whole", packed, data.size(), DecodeStatus::kOk},
      {"cut short", Bytes(packed.begin(), packed.begin() + packed.size() / 2), data.size(),
       DecodeStatus::kTruncated},
  };
  for (const Row& row : rows) {
    CodecWork& work = AcquireWork(codec);
    StartDecoder(work, row.packed);
    Bytes out;
    DecodeStatus status = DecodeStatus::kOk;
    for (std::size_t left = row.size; left > 0 && status == DecodeStatus::kOk;) {
      const unsigned n = left < lh5::kWindowSize ? static_cast<unsigned>(left) : lh5::kWindowSize;
      status = DecodeChunk(work, n);
      if (status == DecodeStatus::kOk)
        out.insert(out.end(), DecodedChunk(work), DecodedChunk(work) + n);
      left -= n;
    }
    EXPECT_EQ(status, row.status) << row.name;
    if (row.status == DecodeStatus::kOk) {
      EXPECT_EQ(out, data) << row.name;
    }
  }
  EXPECT_EQ(DecodeArchiveBytes(archive).out, data);
}

// A module found by the fuzz step of the test command: its packed data ends a
// few bytes after the point where the fast loop starts, so the loop's first
// two refills together reach past the data; read with the bytes held at their
// exact size, the sanitizer build sees any byte read beyond them.
TEST(DecoderStreams, DataEndingJustPastTheFastLoopsStartIsNotReadBeyond) {
  const Bytes module = {
      0x22, 0xA2, 0x2D, 0x6C, 0x68, 0x35, 0x2D, 0x5F, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x12, 0x40, 0x20, 0x01, 0x09, 0x6E, 0x6F, 0x69, 0x73, 0x65, 0x2E, 0x62, 0x69,
      0x6E, 0x2B, 0x66, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x40, 0x20, 0x01, 0x29,
      0x08, 0x74, 0x65, 0x74, 0x74, 0x78, 0x2E, 0x78, 0x80, 0x1F, 0xE8, 0x4D, 0x01, 0x3F, 0xD6,
      0xA1, 0x7F, 0xD8, 0x44, 0x2E, 0xAB, 0xC8, 0x86, 0xBE, 0x00, 0x0F, 0xF8, 0x6B, 0x8D, 0x3D,
      0x07, 0x1A, 0x88, 0x79, 0x79, 0x0F, 0x2B, 0x79, 0x9D, 0xED, 0xF8, 0x8F, 0x6E, 0xCF, 0xE2,
      0x58, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x71, 0x79, 0x88, 0xC4, 0x1F,
      0xEF, 0xE7, 0xF8, 0x18, 0x95, 0x90, 0xAB, 0x51, 0xE0, 0x3D, 0xA8, 0x73, 0x53, 0x87, 0xC3,
      0x9B, 0x74, 0x83, 0xFE, 0x1D, 0xA1, 0x85, 0xAD, 0xBC, 0xA7, 0x31, 0x9F, 0x4F, 0xCA, 0x0D,
      0xCF, 0x7F, 0x31, 0x1A, 0xEE, 0x0A, 0x53, 0x1F, 0x2C, 0x53, 0x23, 0xC3, 0x7C, 0x6B, 0xE5,
      0x7D, 0x7D, 0x36, 0x4B, 0x2C, 0x7E, 0x0A, 0x32, 0x77, 0xAF, 0x91, 0xB4, 0x6A, 0x41, 0xBF,
      0x9B, 0x0C, 0x16, 0xDF, 0xE4, 0x6E, 0x9D, 0x84, 0x84, 0xE2, 0xBC, 0x52, 0xF3, 0x47, 0xE1,
      0x0C, 0xA9, 0xBB, 0x33, 0x83, 0x94, 0x36, 0x85, 0x27, 0x78, 0x8C, 0x6E, 0x9D, 0x84, 0x84,
      0xE2, 0xBC, 0x52, 0xF3, 0x47, 0xE1, 0x0C, 0xA9, 0xBB, 0x33, 0x83, 0x94, 0x36, 0x85, 0x27,
      0x78, 0x8C, 0x85, 0x12, 0x67, 0xC5, 0xBE, 0xE5, 0x92, 0xA2, 0x7B, 0x5D, 0x40, 0x6B, 0x47,
      0xFB, 0xD2, 0x26, 0xFA, 0x20, 0xB1, 0x71, 0xA4, 0xF8, 0x6B, 0x8D, 0xFF, 0x4B, 0xC4, 0x40,
      0x00,
  };
  CodecState codec;
  const DecodedModule decoded = DecodeModule(codec, module);
  ASSERT_TRUE(decoded.header.has_value());
  EXPECT_NE(decoded.data_status, DecodeStatus::kOk);
}

}  // namespace
}  // namespace tolvex::test

namespace tolvex::test {
namespace {

// Decodes packed bytes that are all the memory there is (the sanitizer
// build sees every read past them).
MemoryDecode DecodeExactBytes(CodecState& codec, const Bytes& packed, std::size_t size) {
  CodecWork& work = AcquireWork(codec);
  const auto bytes = std::make_unique<std::uint8_t[]>(packed.size());
  std::copy(packed.begin(), packed.end(), bytes.get());
  StartDecoder(work, {bytes.get(), packed.size()});
  MemoryDecode d;
  for (std::size_t left = size; left > 0 && d.status == DecodeStatus::kOk;) {
    const unsigned n = left < lh5::kWindowSize ? static_cast<unsigned>(left) : lh5::kWindowSize;
    d.status = DecodeChunk(work, n);
    if (d.status == DecodeStatus::kOk)
      d.out.insert(d.out.end(), DecodedChunk(work), DecodedChunk(work) + n);
    left -= n;
  }
  return d;
}

// A block that begins near the end of the bytes, at every alignment, and a
// stream cut anywhere near its end: every read stays inside the bytes.
TEST(DecoderStreams, TheLastBytesAreReadOnlyInsideThem) {
  CodecState codec;
  // Literals, then a block of one-bit codes (a 'Z' and 256-byte repeats of
  // it): the fast steps run until the last bytes.
  for (unsigned first = 100; first < 108; ++first) {
    for (unsigned codes = 60; codes < 200; codes += 3) {
      BitString b = PlainLiteralBlock(static_cast<std::uint16_t>(first));
      Bytes expected;
      for (unsigned i = 0; i < first; ++i) {
        expected.push_back(static_cast<std::uint8_t>(i * 7));
        b.Put(8, expected.back());
      }
      b.Put(16, codes).Put(kLengthCodeRunAndOne);
      b.Put(9, 510).Put("0").Put(9, 90 - 20).Put("1").Put("0").Put(9, 418 - 20).Put("1");
      b.Put(kOnlyDistanceZero).Put("0");
      expected.push_back('Z');
      for (unsigned i = 1; i < codes; ++i) {
        b.Put("1");
        expected.insert(expected.end(), 256, 'Z');
      }
      const MemoryDecode d = DecodeExactBytes(codec, b.ToBytes(), expected.size());
      EXPECT_EQ(d.status, DecodeStatus::kOk) << first << " " << codes;
      EXPECT_TRUE(d.out == expected) << first << " " << codes;
    }
  }
  const Bytes data = Concat({TextLike(6, 30000), RandomBytes(2, 3000)});
  Bytes packed;
  {
    ScratchDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    packed = ArchiveData(CompressBytes(codec, data));
    std::filesystem::current_path(previous);
  }
  for (std::size_t cut = packed.size() - 48; cut < packed.size(); ++cut) {
    const Bytes bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NE(DecodeExactBytes(codec, bytes, data.size()).status, DecodeStatus::kOk) << cut;
  }
  EXPECT_EQ(DecodeExactBytes(codec, packed, data.size()).out, data);
}

}  // namespace
}  // namespace tolvex::test
