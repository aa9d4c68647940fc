/*
 * Reads typed answers character by character; a last line without a line feed still counts, and an
 * empty line differs from end of input.
 */
#include "modules/console_input.h"

#include <cstdio>

#include "base/console.h"

namespace tolvex {

std::optional<std::string> ReadInputLine() {
  ConsoleFlush();
  std::string line;
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == EOF) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace tolvex
