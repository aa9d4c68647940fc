// Whole archives of generated inputs, pinned by size and CRC-32: any change
// of the packed bytes (match choice, block split, code building, stored
// fall-back) shows here. The values were checked against a separate
// straightforward encoder and decode with an independent LHA tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

// Deterministic generator: 32-bit linear congruential steps.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Words from a small vocabulary that share prefixes: many overlapping
// matches of close lengths, so the one-step look-ahead decides often.
Bytes OverlappingWords(std::uint32_t seed, std::size_t size) {
  static const char* const kWords[] = {"the", "then", "there",  "therefore", "thermal", "he",
                                       "her", "here", "hereby", "other",     "mother",  "another"};
  Lcg g{seed};
  Bytes out;
  while (out.size() < size) {
    const char* w = kWords[g.Next() % 12];
    while (*w != 0 && out.size() < size) out.push_back(static_cast<std::uint8_t>(*w++));
    if (out.size() < size) out.push_back(' ');
  }
  return out;
}

Bytes Noise(std::uint32_t seed, std::size_t size) {
  Lcg g{seed};
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(g.Next());
  return out;
}

// Runs, noise, small-alphabet stretches and text in turn: several blocks
// with different codes.
Bytes Mixed(std::uint32_t seed, std::size_t parts) {
  Lcg g{seed};
  Bytes out;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint32_t kind = g.Next() % 4;
    const std::size_t n = 1 + g.Next() % 20000;
    if (kind == 0) {
      const Bytes r = Noise(g.Next(), n / 8);
      out.insert(out.end(), r.begin(), r.end());
    } else if (kind == 1) {
      out.insert(out.end(), n, static_cast<std::uint8_t>(g.Next()));
    } else if (kind == 2) {
      for (std::size_t k = 0; k < n; ++k)
        out.push_back(static_cast<std::uint8_t>('a' + g.Next() % 3));
    } else {
      const Bytes t = OverlappingWords(g.Next(), n);
      out.insert(out.end(), t.begin(), t.end());
    }
  }
  return out;
}

// A noise block repeated at the given distance, then a tail that repeats
// its first bytes: matches at the far end of the window and past it.
Bytes RepeatedAtDistance(std::uint32_t seed, std::size_t distance, std::size_t copies) {
  const Bytes block = Noise(seed, distance);
  Bytes out;
  for (std::size_t i = 0; i < copies; ++i) out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), block.begin(), block.begin() + 300);
  return out;
}

std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

struct PinnedArchive {
  const char* recipe;
  std::function<Bytes()> make;
  std::size_t input_size;
  const char* method;
  std::size_t archive_size;
  std::uint32_t archive_crc32;
};

using PackedBytesTableTest = InScratchDir;

TEST_F(PackedBytesTableTest, ArchivesKeepTheirExactBytes) {
  const PinnedArchive table[] = {
      {"overlapping words", [] { return OverlappingWords(7, 60000); }, 60000, "-lh5-", 7872,
       0x63d14d9du},
      {"mixed, many blocks", [] { return Mixed(11, 40); }, 361011, "-lh5-", 45451, 0x1c618d26u},
      {"noise repeated at 8191", [] { return RepeatedAtDistance(3, 8191, 4); }, 33064, "-lh5-",
       8518, 0xf6b6cb10u},
      // 8192 bytes back is as far as a match reaches (distance code 8191).
      {"noise repeated at 8192", [] { return RepeatedAtDistance(5, 8192, 4); }, 33068, "-lh5-",
       8520, 0xab79ee80u},
      // One further: data that does not compress is packed all the same, a
      // little longer.
      {"noise repeated at 8193", [] { return RepeatedAtDistance(5, 8193, 4); }, 33072, "-lh5-",
       33223, 0x52380ec8u},
      {"noise", [] { return Noise(9, 5000); }, 5000, "-lh5-", 5076, 0x045e5f4cu},
      {"one long run", [] { return Bytes(50000, 0x5A); }, 50000, "-lh5-", 74, 0xe28722c5u},
  };
  for (const PinnedArchive& row : table) {
    SCOPED_TRACE(row.recipe);
    const Bytes input = row.make();
    ASSERT_EQ(input.size(), row.input_size);
    CodecState codec;
    const Bytes archive = CompressBytes(codec, input);
    ASSERT_GE(archive.size(), 7u);
    const Bytes method(row.method, row.method + 5);
    EXPECT_EQ(Bytes(archive.begin() + 2, archive.begin() + 7), method);
    EXPECT_EQ(archive.size(), row.archive_size);
    EXPECT_EQ(Crc32(archive), row.archive_crc32);
    const MemoryDecode d = DecodeArchiveBytes(archive);
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.out, input);
  }
}

}  // namespace
}  // namespace tolvex::test
