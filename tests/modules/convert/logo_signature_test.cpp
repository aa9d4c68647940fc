/*
 * Pins two different rules for a four-byte logo signature: a forced value may be any four
 * printable characters, while one read from a file must be two letters and a capital BM.
 */
#include "modules/convert/logo_signature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvex::test {
namespace {

TEST(LogoSignature, ForcedValueIsFourPrintableCharacters) {
  // The NUL case passes its length, since a view built from the bare literal would end after two
  // characters. The literals are split so that no hex escape swallows the B after it.
  const struct {
    std::string_view value;
    bool valid;
  } cases[] = {
      {"ORBM", true},
      {"QZBM", true},
      {"a b~", true},
      {"", false},
      {"ORB", false},
      {"ORBMX", false},
      {"OR\tM", false},
      {std::string_view("OR\0M", 4), false},
      {"OR\x7f"
       "M",
       false},
      {"\xc3\xa9"
       "BM",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidLogoSignature(c.value), c.valid) << c.value;
}

TEST(LogoSignature, ReadSignatureIsTwoLettersThenBm) {
  const struct {
    std::vector<std::uint8_t> bytes;
    bool valid;
  } cases[] = {
      {{'O', 'R', 'B', 'M', 0}, true},
      {{'Q', 'z', 'B', 'M'}, true},
      {{'O', 'R', 'B'}, false},
      {{'1', 'R', 'B', 'M'}, false},
      {{'O', 'R', 'b', 'M'}, false},
      {{' ', 'R', 'B', 'M'}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLogoSignature(c.bytes), c.valid);
}

}  // namespace
}  // namespace tolvex::test
