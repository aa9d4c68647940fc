// What ReadBiosIdentity takes for the BIOS ID string and the date, and what
// it leaves: a string it does not find is never made up from the bytes there.
#include "image/bios_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image/module_decode.h"
#include "tests/support/census_twin.h"

namespace tolvex::test {
namespace {

// Checks how ReadBiosIdentity() finds the ID string, the date and the sum of the top 64 KB in a
// decoded System BIOS. The first tests use small made-up buffers that put one edge case at a time
// in the places it reads. The last suite decodes the System BIOS module of a census twin and
// compares the result with the census record.
constexpr std::size_t kSystemBiosSize = 0x20000;

// The filler is the letter A, so nothing but the caller's own bytes can end the ID string: a NUL
// must be part of at_place. The date is placed by its distance from the end and must be no longer
// than that distance.
std::vector<std::uint8_t> Bios(const std::string& at_place, const std::string& date) {
  std::vector<std::uint8_t> bios(kSystemBiosSize, 0x41);
  std::memcpy(bios.data() + kBiosIdPlace, at_place.data(), at_place.size());
  std::memcpy(bios.data() + bios.size() - kBiosDateFromEnd, date.data(), date.size());
  return bios;
}

struct IdentityCase {
  const char* name;
  std::vector<std::uint8_t> bios;
  std::optional<std::string> id;
  std::optional<std::string> date;
};

// Built by count, since a "\0" literal would give an empty string.
const std::string kNul(1, '\0');

TEST(BiosIdentity, IdStringAndDate) {
  const std::string longest(kMaxBiosIdLength, 'x');
  std::vector<std::uint8_t> short_bios(kBiosIdPlace + 4, 'x');  // ends before any NUL
  // ID and date are judged apart: an ID that is one character too long is dropped while its date
  // is still taken. An empty ID gives no value at all, not an empty string.
  const IdentityCase cases[] = {
      {"factory shape", Bios("01/04/2027-TWIN-S1" + kNul, "01/04/27"), "01/04/2027-TWIN-S1",
       "01/04/27"},
      {"the longest taken", Bios(longest + kNul, "12/31/99"), longest, "12/31/99"},
      {"one longer has no end", Bios(longest + "x" + kNul, "12/31/99"), std::nullopt, "12/31/99"},
      {"empty string", Bios(kNul, "xx/31/99"), std::nullopt, std::nullopt},
      {"a control byte in it", Bios("AB\x1b[2J" + kNul, "1/31/999"), std::nullopt, std::nullopt},
      {"a high byte in it", Bios("AB\x9b" + kNul, "12-31-99"), std::nullopt, std::nullopt},
      {"module ends before the NUL", short_bios, std::nullopt, std::nullopt},
      {"module ends before the place", std::vector<std::uint8_t>(100, 0), std::nullopt,
       std::nullopt},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BiosIdentity identity = ReadBiosIdentity(c.bios);
    EXPECT_EQ(identity.id, c.id);
    EXPECT_EQ(identity.date, c.date);
  }
}

TEST(BiosIdentity, TopSegmentSum) {
  std::vector<std::uint8_t> bios(kSystemBiosSize, 0);
  bios[0] = 7;  // below the top 64 KB: not counted
  EXPECT_TRUE(ReadBiosIdentity(bios).f000_sum_zero);
  bios[kSystemBiosSize - 1] = 1;
  EXPECT_FALSE(ReadBiosIdentity(bios).f000_sum_zero);
  // 1 + FFh is 100h, which is zero in 8 bits. The byte is the first of the segment, so this also
  // shows that the lower edge is counted.
  bios[kSystemBiosSize - kF000SegmentSize] = 0xFF;
  EXPECT_TRUE(ReadBiosIdentity(bios).f000_sum_zero);
  // All zeros, but one byte short of a full segment, so the answer must be false.
  EXPECT_FALSE(ReadBiosIdentity(std::vector<std::uint8_t>(kF000SegmentSize - 1, 0)).f000_sum_zero);
}

// Keeps length and punctuation: "01/04/2027-TWIN-S1" becomes "99/99/9999-XXXX-X9".
std::string Masked(const std::string& text) {
  std::string shape;
  for (char c : text)
    shape += c >= 'a' && c <= 'z'   ? 'x'
             : c >= 'A' && c <= 'Z' ? 'X'
             : c >= '0' && c <= '9' ? '9'
                                    : c;
  return shape;
}

// One case per twin, so that ctest runs them side by side.
class IdentityOfTwin : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(Census, IdentityOfTwin, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

// On every twin: the ID string and date of the census shapes, and its sum.
TEST_P(IdentityOfTwin, AsTheCensusSaysIt) {
  CodecState codec;
  const CensusImage& record = CachedCensus().at(GetParam());
  const auto& twin = CachedTwin(record);
  const CensusModule& bios = *record.system_bios;
  const ModuleVerdict decoded =
      DecodeToVerdict(std::span(twin).subspan(bios.offset, bios.extent), codec);
  // Stops here if decoding failed, as the data would say nothing about the identity.
  ASSERT_EQ(decoded.error, "");
  const BiosIdentity identity = ReadBiosIdentity(decoded.data);
  ASSERT_TRUE(identity.id && identity.date);
  // The census holds the shape of the string, not its text, so the string found is masked before
  // the comparison.
  EXPECT_EQ(Masked(*identity.id), record.system_code->bios_id_shape);
  EXPECT_EQ(Masked(*identity.date), record.system_code->bios_date_shape);
  EXPECT_EQ(identity.f000_sum_zero, record.system_code->f000_sum_zero);
}

}  // namespace
}  // namespace tolvex::test
