// Placeholder until the console layer lands.
#include <cstdarg>
#include <cstdio>

#include "cli/console/console.h"

namespace tolvex {
// The length comes from the view, whose text need not end in a zero byte.
void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
void ConsoleHighlight(std::string_view text) { ConsoleWrite(text); }
void ConsoleHighlightf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
void ConsoleMoveToColumn(int) {}
// Gives 1 whatever was written: no column is tracked here, and ConsoleMoveToColumn adds no
// padding.
int ConsoleColumn() { return 1; }
void ConsoleFlush() { std::fflush(stdout); }
}  // namespace tolvex
