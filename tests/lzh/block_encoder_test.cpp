// The block writer on crafted code sequences, checked by decoding its
// output.
#include "lzh/block_encoder.h"

#include <gtest/gtest.h>

#include "lzh/bit_writer.h"
#include "lzh/codec_work.h"
#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

// Writes the given literals as one stream of blocks and gives the packed bytes.
Bytes PackLiterals(const Bytes& literals) {
  CodecState codec;
  CodecWork& work = AcquireWork(codec);
  Bytes packed;
  work.io.output = &packed;
  work.counters = CodecCounters{};
  work.counters.unpacked_count = 1u << 30;  // never give up here
  work.bits = BitWriter{};
  work.io.packed_fill = 0;
  PrepareBlockBuffer(work.block);
  ResetBlock(work.block);
  for (std::uint8_t b : literals) EmitCode(work, b, 0);
  EmitBlock(work);
  WriteBits(work, 7, 0);
  FlushPackedBytes(work);
  work.io.output = nullptr;
  return packed;
}

TEST(EmitBlock, CodeDeeperThanSixteenIsReshapedAndStillDecodes) {
  // 19 literals with Fibonacci counts, interleaved: one block whose code
  // would be 18 levels deep.
  std::vector<unsigned> left(19);
  left[0] = left[1] = 1;
  for (unsigned i = 2; i < left.size(); ++i) left[i] = left[i - 1] + left[i - 2];
  Bytes literals;
  for (bool any = true; any;) {
    any = false;
    for (unsigned i = 0; i < left.size(); ++i)
      if (left[i] > 0) {
        --left[i];
        literals.push_back(static_cast<std::uint8_t>('a' + i));
        any = true;
      }
  }
  testing::internal::CaptureStderr();
  const Bytes packed = PackLiterals(literals);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err.empty());
  for (std::size_t i = 0; i < err.size(); i += 2) EXPECT_EQ(err.substr(i, 2), "17");
  const MemoryDecode d = DecodeArchiveBytes(
      MakeArchive("-lh5-", packed, static_cast<std::uint32_t>(literals.size()), Crc(literals)));
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.out, literals);
}

TEST(EmitBlock, LiteralOnlyBlockSendsAnEmptyDistanceTable) {
  const Bytes packed = PackLiterals({'a', 'b'});
  BitString expected;
  expected.Put(16, 2);
  expected.Put("00100 000 000 001 00 001");  // length code: 2 and 3, one bit each
  expected.Put(9, 'b' + 1).Put("0").Put(9, 'a' - 20).Put("1 1");
  expected.Put("0000 0000");  // no match: one distance class, 0
  expected.Put("0 1");
  EXPECT_EQ(packed, expected.ToBytes());
}

// A lone symbol goes out as a one-bit code beside an unused partner (the
// symbol before it): some readers refuse the zero-bit form.
TEST(EmitBlock, SingleSymbolBlockIsSentAsATwoSymbolCode) {
  const Bytes packed = PackLiterals(Bytes(1000, 'q'));
  BitString expected;
  expected.Put(16, 1000);
  // Length code: 2 (a run of 20 or more zeros) and 3 (length 1), one bit each.
  expected.Put("00100 000 000 001 00 001");
  expected.Put(9, 'q' + 1).Put("0").Put(9, 'p' - 20).Put("1 1");
  expected.Put("0000 0000");  // no match: one distance class, 0
  for (int i = 0; i < 1000; ++i) expected.Put("1");
  EXPECT_EQ(packed, expected.ToBytes());
  const Bytes literals(1000, 'q');
  const MemoryDecode d = DecodeArchiveBytes(MakeArchive("-lh5-", packed, 1000, Crc(literals)));
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.out, literals);
}

}  // namespace
}  // namespace tolvex::test
