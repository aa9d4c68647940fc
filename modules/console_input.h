// Answers typed on standard input, one line at a time.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

// Flushes the console, then reads one line from standard input without its
// line feed. Nothing at the end of input with no character read.
std::optional<std::string> ReadInputLine();

}  // namespace tolvex
