/*
 * Parses the short texts attached to or following option words, and reports bad input through the
 * return value alone. The module ID and ISA address parsers share ParseHexField for both sides of
 * the colon. SplitGroupNumber returns a view into the caller's text, which must outlive the
 * result.
 */
#include "cli/parameters.h"

#include "base/kinds.h"

namespace tolvex {
namespace {

constexpr std::string_view kGroupWord = "/group";
constexpr std::size_t kMaxHexDigits = 4;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1-4 hexadecimal digits and nothing else.
std::optional<std::uint16_t> ParseHexField(std::string_view text) {
  // At most four digits means at most FFFFh, so the cast below loses nothing.
  if (text.empty() || text.size() > kMaxHexDigits) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

GroupWord SplitGroupNumber(std::string_view word) {
  GroupWord split;
  split.word = word;
  // Only the beginning is compared: "/group5x" gives 5 and "/groupx" gives 0.
  if (word.size() < kGroupWord.size() || !WordEquals(word.substr(0, kGroupWord.size()), kGroupWord))
    return split;
  split.word = word.substr(0, kGroupWord.size());
  split.is_group = true;
  const std::string_view digits = word.substr(kGroupWord.size());
  // The leading digits give the number (none give 0). A sign, or a value
  // without a row in the group table, has no group.
  std::size_t at = 0;
  // The loop below stops at a sign and would leave 0, a valid group, so the sign is noted
  // separately.
  const bool signed_number = !digits.empty() && (digits[0] == '-' || digits[0] == '+');
  int number = 0;
  bool past_table = false;
  for (; at < digits.size() && digits[at] >= '0' && digits[at] <= '9'; ++at) {
    number = number * 10 + (digits[at] - '0');
    if (number >= kGroupRows) past_table = true;
    // Pinning the number keeps the next multiplication small; past_table remembers the verdict.
    if (past_table) number = kGroupRows;  // no overflow on long digit runs
  }
  if (past_table || signed_number)
    split.number = std::nullopt;
  else
    split.number = number;
  return split;
}

std::optional<std::uint16_t> ParseOtherParameter(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint16_t> module_id = ParseHexField(text.substr(0, colon));
  // The part after the colon must parse but is dropped: "8000:0" gives 8000h, "8000:" nothing.
  if (!module_id || !ParseHexField(text.substr(colon + 1))) return std::nullopt;
  return module_id;
}

IsaAddress ParseIsaAddress(std::string_view text) {
  if (!text.empty() && text.front() == '/') return {};
  const std::size_t colon = text.find(':');
  // Without a colon, substr with npos takes the whole text. Empty text ends as kBad.
  const std::optional<std::uint16_t> segment = ParseHexField(text.substr(0, colon));
  const bool offset_ok =
      colon == std::string_view::npos || ParseHexField(text.substr(colon + 1)).has_value();
  if (!segment || !offset_ok) return {IsaAddress::Form::kBad, 0};
  return {IsaAddress::Form::kAddress, *segment};
}

}  // namespace tolvex
