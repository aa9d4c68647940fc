// Round trips through the driver and the decoder over generated inputs that
// press on the window, refill and match-length boundaries.
#include <gtest/gtest.h>

#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

using RoundTrip = InScratchDir;

struct Case {
  std::string name;
  Bytes data;
};

std::vector<Case> GeneratedCases() {
  std::vector<Case> cases;
  auto add = [&](std::string name, Bytes data) { cases.push_back({std::move(name), data}); };
  // Every size around the refill boundaries, in text and in runs.
  for (std::size_t base : {8192u, 8448u, 16384u}) {
    for (std::size_t n = base - 3; n <= base + 3; ++n) {
      add("text_" + std::to_string(n), TextLike(static_cast<std::uint32_t>(n), n));
      add("run_" + std::to_string(n), RepeatedByte(0x5A, n));
    }
  }
  // A block of noise repeated at the window's reach, and just beyond it.
  for (std::size_t distance : {8190u, 8191u, 8192u, 8193u}) {
    const Bytes noise = RandomBytes(static_cast<std::uint32_t>(distance), distance);
    add("repeat_at_" + std::to_string(distance), Concat({noise, noise, noise}));
  }
  // Repeats of 256 bytes and longer: matches of the longest length.
  for (std::size_t period : {255u, 256u, 257u, 300u, 1000u}) {
    const Bytes unit = RandomBytes(static_cast<std::uint32_t>(period) + 77, period);
    Bytes data;
    while (data.size() < 20000) data.insert(data.end(), unit.begin(), unit.end());
    add("period_" + std::to_string(period), data);
  }
  // Long runs with breaks, runs of every length up to past 256.
  Bytes runs;
  for (unsigned len = 1; len < 600; len += 7)
    runs.insert(runs.end(), len, static_cast<std::uint8_t>(len));
  add("runs_of_growing_length", runs);
  add("long_zero_run", RepeatedByte(0, 200000));
  add("two_bytes", Bytes{1, 2});
  add("one_byte", Bytes{7});
  add("three_equal", Bytes{7, 7, 7});
  add("four_equal", Bytes{7, 7, 7, 7});
  // Mostly noise with copies: many blocks, some short matches.
  Bytes mixed;
  for (std::uint32_t seed = 0; mixed.size() < 120000; ++seed) {
    const Bytes part = (seed % 3 == 0) ? RandomBytes(seed, 700 + seed % 500)
                                       : TextLike(seed, 2000 + (seed * 37) % 3000);
    mixed.insert(mixed.end(), part.begin(), part.end());
  }
  add("mixed_blocks", mixed);
  return cases;
}

TEST_F(RoundTrip, GeneratedInputsComeBackUnchanged) {
  CodecState codec;
  for (const Case& c : GeneratedCases()) {
    const Bytes archive = CompressBytes(codec, c.data);
    const ModuleHeader h = ArchiveHeader(archive);
    EXPECT_EQ(h.unpacked_size, c.data.size()) << c.name;
    EXPECT_EQ(h.data_crc, Crc(c.data)) << c.name;
    // Always packed: data that does not compress grows only by its tables.
    EXPECT_LE(h.packed_size, c.data.size() + c.data.size() / 16 + 64) << c.name;
    const MemoryDecode d = DecodeArchiveBytes(archive);
    ASSERT_EQ(d.status, DecodeStatus::kOk) << c.name;
    ASSERT_EQ(d.out, c.data) << c.name;
  }
}

TEST_F(RoundTrip, CompressibleInputsArePacked) {
  CodecState codec;
  // Noise repeated at a distance of 8191 is found across the whole window.
  const Bytes noise = RandomBytes(21, 8191);
  for (const Bytes& data : {RepeatedByte(0, 200000), TextLike(1, 50000), Concat({noise, noise})}) {
    const ModuleHeader h = ArchiveHeader(CompressBytes(codec, data));
    EXPECT_EQ(std::string(h.method.begin(), h.method.end()), "-lh5-");
    EXPECT_LT(h.packed_size * 3, data.size() * 2);
  }
}

}  // namespace
}  // namespace tolvex::test
