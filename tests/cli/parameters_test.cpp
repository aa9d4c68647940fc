/*
 * Checks three parsers of command line text on tables of good and bad spellings: the number behind
 * "/group", the ID pair of "/other" and the address of "/isa". They work on a single word and
 * share no state, so every row stands alone.
 */
#include "cli/parameters.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// Rows 0 to 28 exist; no digits means row 0, and text after the digits is ignored, so "/group5x"
// is 5. A sign, 29 or a number too big for int gives no value, while is_group stays true.
TEST(SplitGroupNumber, DigitsAfterGroupNameTheRow) {
  struct Case {
    const char* word;
    // Only its length is compared: "/GROUP12" must be cut to six characters.
    const char* split_word;
    bool is_group;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"/group5", "/group", true, 5},
      {"/GROUP12", "/group", true, 12},
      {"/Group", "/group", true, 0},
      {"/group0", "/group", true, 0},
      {"/group28", "/group", true, 28},
      {"/group29", "/group", true, std::nullopt},
      {"/group-1", "/group", true, std::nullopt},
      {"/group+1", "/group", true, std::nullopt},
      {"/group5x", "/group", true, 5},
      {"/group99999999999", "/group", true, std::nullopt},
      {"/groupie", "/group", true, 0},
      {"/grou", "/grou", false, 0},
      {"/vga", "/vga", false, 0},
      {"bios.bin", "bios.bin", false, 0},
  };
  for (const Case& c : cases) {
    const GroupWord split = SplitGroupNumber(c.word);
    EXPECT_EQ(split.is_group, c.is_group) << c.word;
    EXPECT_EQ(split.number, c.number) << c.word;
    // The case of the word is kept; the lookup ignores it.
    EXPECT_EQ(std::string(split.word).size(), std::string(c.split_word).size()) << c.word;
  }
}

// Both sides need one to four hex digits with nothing around them. The part after the colon is
// checked and then dropped: "8000:12" gives 0x8000.
TEST(ParseOtherParameter, OnlyHexColonHex) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"8000:0", 0x8000},
      {"8000:12", 0x8000},
      {"abcd:ffff", 0xABCD},
      {"1:0", 0x0001},
      {"0:0", 0x0000},
      {"FfFf:0", 0xFFFF},
      {"80G0:0", std::nullopt},
      {"8000", std::nullopt},
      {"8000:", std::nullopt},
      {":0", std::nullopt},
      {"8000:0:0", std::nullopt},
      {"12345:0", std::nullopt},
      {"8000:12345", std::nullopt},
      {"", std::nullopt},
      {" 800:0", std::nullopt},
      {"8000:0 ", std::nullopt},
      {"-800:0", std::nullopt},
      {"release", std::nullopt},
      {"/vga", std::nullopt},
  };
  for (const auto& [text, module_id] : cases)
    EXPECT_EQ(ParseOtherParameter(text), module_id) << text;
}

// A leading '/' means another option follows, so it is kNone and no error; other text that is no
// address is kBad.
TEST(ParseIsaAddress, HexSegmentWithOptionalOffset) {
  using Form = IsaAddress::Form;
  struct Case {
    const char* text;
    Form form;
    // Is 0 for kNone and kBad, but also for the valid "0000:0", so callers must look at form
    // first.
    std::uint16_t segment;
  };
  const Case cases[] = {
      {"D000:0", Form::kAddress, 0xD000},
      {"d000", Form::kAddress, 0xD000},
      {"C800:0000", Form::kAddress, 0xC800},
      {"E:1", Form::kAddress, 0x000E},
      {"0000:0", Form::kAddress, 0},
      {"/D", Form::kNone, 0},
      {"/err", Form::kNone, 0},
      {"/", Form::kNone, 0},
      {"D00G:0", Form::kBad, 0},
      {"D000:", Form::kBad, 0},
      {"D000:0:0", Form::kBad, 0},
      {"D000:G", Form::kBad, 0},
      {"1D000:0", Form::kBad, 0},
      {":0", Form::kBad, 0},
      {"", Form::kBad, 0},
      {"b.rom", Form::kBad, 0},
      {"release", Form::kBad, 0},
      {"D000/0", Form::kBad, 0},
  };
  for (const Case& c : cases) {
    const IsaAddress address = ParseIsaAddress(c.text);
    EXPECT_EQ(address.form, c.form) << c.text;
    EXPECT_EQ(address.segment, c.segment) << c.text;
  }
}

}  // namespace
}  // namespace tolvex
