// Console output: every message and listing of tolvex goes through here, so
// the current column is known and a file receives the console's picture.
#pragma once

#include <cstdio>
#include <string_view>

namespace tolvex {

inline constexpr int kConsoleWidth = 80;

// Writes text at the cursor. Text is never broken: a row longer than 80
// columns stays one line (a terminal wraps it by itself).
void ConsoleWrite(std::string_view text);

// Ends a row that a text without a line end of its own has filled to column
// 80 exactly (the 80-character rules): on the console the wrap ends it, here
// a line end does. Elsewhere nothing.
void ConsoleEndFullRow();

// printf-style; formats into a buffer, then ConsoleWrite.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bright white text, then back to the normal colour. Plain text when standard
// output is no terminal or NO_COLOR is set.
void ConsoleHighlight(std::string_view text);
void ConsoleHighlightf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Moves to column (from 1) of the current row: a cursor move on a terminal,
// blanks up to the column otherwise. A column past 80 leaves the cursor, and
// so does a column the row has already passed (off a terminal).
void ConsoleMoveToColumn(int column);

// The current column, from 1; past 80 when a row ran longer.
int ConsoleColumn();

// Flushes standard output (before reading standard input, or exiting).
void ConsoleFlush();

// How the console shows highlights and column moves.
struct ConsoleMode {
  bool colour = false;        // highlights in bright white
  bool cursor_moves = false;  // column moves as escape sequences, not blanks
};

// The mode for a stream: escapes only on a terminal (not TERM=dumb); no
// colour when NO_COLOR is set to a non-empty value.
ConsoleMode ConsoleModeFor(bool is_terminal, const char* no_color, const char* term);
ConsoleMode DetectConsoleMode(std::FILE* stream);

// Sends the console to another stream with the given mode, at column 1.
// Standard output, with its detected mode, is used until this is called.
void ConsoleUse(std::FILE* stream, ConsoleMode mode);

}  // namespace tolvex
