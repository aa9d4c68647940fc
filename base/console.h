// Console output: every message and listing of tolvex, of every layer, goes
// through here, so the current column is known and a file receives the
// console's picture. Each text names the stream it belongs on.
#pragma once

#include <cstdio>
#include <string_view>

namespace tolvex {

inline constexpr int kConsoleWidth = 80;

// Listings and messages go to standard output; the notices that do not stop
// the run (the codec's "Can't open", "Unknown method", progress dots, "17")
// to standard error. Each keeps its own column, except that two terminals
// share one: the notices then move the cursor of the messages.
enum class ConsoleStream { kOut, kErr };

// Writes text at the cursor. Text is never broken: a row longer than 80
// columns stays one line (a terminal wraps it by itself).
void ConsoleWrite(std::string_view text);  // standard output
void ConsoleWrite(ConsoleStream stream, std::string_view text);

// Ends a row that a text without a line end of its own has filled to column
// 80 exactly (the 80-character rules): on the console the wrap ends it, here
// a line end does. Elsewhere nothing.
void ConsoleEndFullRow();

// Ends the stream's row with a line end when text stands on it, so that
// what follows (a shell prompt) starts a row of its own.
void ConsoleEndLine(ConsoleStream stream = ConsoleStream::kOut);

// Whether the two streams end up in one place: two terminals that share a
// column, or one open file (2>&1). A row one of them leaves open the other
// may then go on with.
bool ConsoleStreamsMeet();

// printf-style; formats into a buffer, then ConsoleWrite.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintf(ConsoleStream stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Bold text, then back to normal (bold alone reads on dark and light
// backgrounds alike). Plain text unless the mode has colour.
void ConsoleHighlight(std::string_view text);
void ConsoleHighlightf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Moves to column (from 1) of the current row: a cursor move on a terminal,
// blanks up to the column otherwise. A column past 80 leaves the cursor, and
// so does a column the row has already passed (off a terminal).
void ConsoleMoveToColumn(int column);

// The current column, from 1; past 80 when a row ran longer.
int ConsoleColumn(ConsoleStream stream = ConsoleStream::kOut);

// Flushes standard output (before reading standard input, before a notice
// that must follow a message on a terminal, or exiting).
void ConsoleFlush();

// How the console shows highlights and column moves.
struct ConsoleMode {
  bool colour = false;        // highlights in bold
  bool cursor_moves = false;  // column moves as escape sequences, not blanks
  bool terminal = false;      // a terminal reads it (TERM=dumb too): C1 bytes are controls
};

// When highlights are shown (--color=auto|always|never).
enum class ColourChoice { kAuto, kAlways, kNever };

// The mode for a stream: escapes only on a terminal (not TERM=dumb); with
// kAuto no colour when NO_COLOR is set to a non-empty value. kAlways and
// kNever decide the colour alone (an explicit choice overrides NO_COLOR and
// TERM); column moves still follow the terminal.
ConsoleMode ConsoleModeFor(bool is_terminal, const char* no_color, const char* term,
                           ColourChoice choice = ColourChoice::kAuto);
ConsoleMode DetectConsoleMode(std::FILE* stream);

// Sets the choice DetectConsoleMode uses from now on and applies it to both
// streams. Call it before the first write.
void ConsoleChooseColour(ColourChoice choice);

// Whether a terminal shows what is written to the stream, so that text from
// a file must not carry the terminal's C1 control bytes.
bool ConsoleIsTerminal(ConsoleStream stream = ConsoleStream::kOut);

// Called once, on the first write (or flush) to the messages' stream that
// fails, such as standard output into a closed pipe; later failures are
// silent. The handler may throw to stop the run.
using ConsoleFailureHandler = void (*)();
void ConsoleOnWriteFailure(ConsoleFailureHandler handler);

// Sends one of the console's streams to another file with the given mode,
// at column 1 and with a column of its own. Standard output and standard
// error, with their detected modes, are used until this is called.
void ConsoleUse(std::FILE* stream, ConsoleMode mode);  // the messages
void ConsoleUse(ConsoleStream which, std::FILE* stream, ConsoleMode mode);

// Where a console stream writes now, so that it can be sent back there.
struct ConsoleTarget {
  std::FILE* stream = nullptr;
  ConsoleMode mode;
};
ConsoleTarget ConsoleTargetOf(ConsoleStream which);

}  // namespace tolvex
