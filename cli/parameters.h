// The small texts that follow some option words: the group number of the
// first option word, the "/other" module ID text and the "/isa" address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvex {

// "/group5": the word splits into "/group" and its digits.
struct GroupWord {
  std::string_view word;  // "/group" when the word starts with it, else the word unchanged
  bool is_group = false;
  // The group number; nothing when the text after "/group" is not a row of
  // the group table (not decimal digits, or above 28). No digits give 0.
  std::optional<int> number = 0;
};
GroupWord SplitGroupNumber(std::string_view word);

// "/other" module ID text: 1-4 hex digits, ':', 1-4 hex digits. Gives the
// module ID (the digits before the colon), or nothing for any other text.
std::optional<std::uint16_t> ParseOtherParameter(std::string_view text);

// What stands after an "/isa" RomFile.
struct IsaAddress {
  enum class Form {
    kNone,     // begins with "/": the next option word, not an address
    kAddress,  // 1-4 hex digits, optionally ':' and 1-4 hex digits
    kBad,      // anything else
  };
  Form form = Form::kNone;
  std::uint16_t segment = 0;
};
IsaAddress ParseIsaAddress(std::string_view text);

}  // namespace tolvex
