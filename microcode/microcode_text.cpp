/*
 * Parses update words written as text into bytes, and tells text from binary. A cursor moves over
 * separators, comments and words while counting newlines, so that an error can name its line. A
 * failure clears the bytes gathered so far, so a caller gets either the full result or a reason.
 */
#include "microcode/microcode_text.h"

#include <algorithm>

namespace tolvex {
namespace {

constexpr std::size_t kShownToken = 20;  // characters of a bad token quoted in a message

struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  unsigned line = 1;

  bool Done() const { return at >= text.size(); }
  // substr throws when at lies past the end; Skip stops at the end, so at never does.
  bool At(std::string_view what) const { return text.substr(at, what.size()) == what; }
  void Skip(std::size_t count) {
    for (std::size_t i = 0; i < count && !Done(); ++i, ++at)
      if (text[at] == '\n') ++line;
  }
};

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string OnLine(unsigned line) { return "line " + std::to_string(line) + ": "; }

// The characters up to the next separator or comment, for a message.
std::string TokenAt(const Cursor& c) {
  std::size_t end = c.at;
  while (end < c.text.size() && !IsSeparator(c.text[end]) && c.text[end] != ';' &&
         c.text.substr(end, 2) != "/*" && end - c.at < kShownToken)
    ++end;
  return std::string(c.text.substr(c.at, end - c.at));
}

// Reads "0x" and up to eight significant hexadecimal digits at the cursor.
Status ReadWord(Cursor& c, std::uint32_t& word) {
  const unsigned line = c.line;
  const std::string token = TokenAt(c);
  const std::string not_a_word =
      OnLine(line) + "\"" + token + "\" is not a word written as 0x followed by hex digits";
  if (!c.At("0x") && !c.At("0X")) return Failure(not_a_word);
  c.Skip(2);
  // 64 bits wide, so that a digit too many shows before it is lost: the value is at most FFFFFFFFh
  // before each step. Leading zeros add nothing, so 0x000000001 is read as 1.
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (int d; !c.Done() && (d = HexDigit(c.text[c.at])) >= 0; c.Skip(1), ++digits) {
    value = value * 16 + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu)
      return Failure(OnLine(line) + "\"" + token + "\" does not fit in 32 bits");
  }
  // Catches a bad digit: 0x12G stops at G, which is no valid end of a word.
  const bool ends_here = c.Done() || IsSeparator(c.text[c.at]) || c.At(";") || c.At("/*");
  if (digits == 0 || !ends_here) return Failure(not_a_word);
  word = static_cast<std::uint32_t>(value);
  return Ok();
}

}  // namespace

UpdateText ParseUpdateText(std::string_view text) {
  UpdateText result;
  Cursor c{text};
  while (!c.Done()) {
    if (IsSeparator(text[c.at])) {
      c.Skip(1);
    } else if (c.At(";")) {
      while (!c.Done() && text[c.at] != '\n') c.Skip(1);
    } else if (c.At("/*")) {
      const unsigned opened = c.line;
      // The search starts after the opening pair, so its star cannot also serve as the start of
      // the closing pair.
      const std::size_t close = text.find("*/", c.at + 2);
      if (close == std::string_view::npos) {
        result.status = Failure(OnLine(opened) + "the comment opened here is never closed");
        result.bytes.clear();
        return result;
      }
      c.Skip(close + 2 - c.at);
    } else {
      std::uint32_t word = 0;
      if (result.status = ReadWord(c, word); !result.status) {
        result.bytes.clear();
        return result;
      }
      // Lowest byte first: 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < 4; ++i)
        result.bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
  }
  return result;
}

// Empty input counts as text. One byte outside printable ASCII, tab and line ends, even in a
// comment, makes the whole input binary.
bool LooksLikeText(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  });
}

}  // namespace tolvex
