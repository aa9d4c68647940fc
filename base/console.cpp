// The console: tracks the column of everything written, so callers can line
// up listings. Rows are never broken here; only the rules that fill a row
// exactly get the line end the console's wrap gave them.
#include "base/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolvex {
namespace {

// Goes out through WriteRaw, since Advance would skip the escape byte but count the "[1m" after it
// as three columns.
constexpr std::string_view kHighlightOn = "\x1b[1m";
constexpr std::string_view kHighlightOff = "\x1b[0m";
constexpr int kTabWidth = 8;

struct Console {
  std::FILE* stream = nullptr;
  ConsoleMode mode;
  int own_column = 1;
  int* column = &own_column;  // the messages' column when both are terminals

  explicit Console(std::FILE* to) : stream(to), mode(DetectConsoleMode(to)) {}
  // column may point into the object itself, so a copy would go on counting in the original's
  // own_column.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
};

// Holds both consoles in one object, so that the pointer err keeps into out stays valid as long as
// err does. The constructor body runs after both members are built, when out.own_column already
// exists.
struct Consoles {
  Console out{stdout};
  Console err{stderr};
  Consoles() {
    if (isatty(fileno(stdout)) != 0 && isatty(fileno(stderr)) != 0) err.column = &out.own_column;
  }
};

// The pair is built on the first call, whichever stream is asked for, and its modes are detected
// then from the g_colour of that moment.
Console& TheConsole(ConsoleStream stream = ConsoleStream::kOut) {
  static Consoles consoles;
  return stream == ConsoleStream::kErr ? consoles.err : consoles.out;
}

ConsoleFailureHandler g_on_failure = nullptr;  // cleared once called
ColourChoice g_colour = ColourChoice::kAuto;

void ReportFailure(const Console& console) {
  if (&console != &TheConsole()) return;  // only the messages' stream stops the run
  // The handler is taken out and cleared before the call: it may throw, or write to the console
  // itself, and a second failure inside it must not call it again.
  const ConsoleFailureHandler handler = g_on_failure;
  g_on_failure = nullptr;
  if (handler != nullptr) handler();
}

// Leaves the column alone, so a caller that sends visible text or a line end this way sets the
// column itself. stdio buffers the bytes, so a failure may show only in a later write or in
// ConsoleFlush.
void WriteRaw(Console& console, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), console.stream) != bytes.size())
    ReportFailure(console);
}

// Updates the column for one byte.
void Advance(Console& console, unsigned char byte) {
  switch (byte) {
    case '\n':
    case '\r':
      *console.column = 1;
      return;
    case '\b':
      if (*console.column > 1) --*console.column;
      return;
    // Tab stops stand at columns 1, 9, 17 and so on. From column 8 the sum is (7 / 8 + 1) * 8 + 1
    // = 9; from column 9, already on a stop, it is (8 / 8 + 1) * 8 + 1 = 17.
    case '\t':
      *console.column = ((*console.column - 1) / kTabWidth + 1) * kTabWidth + 1;
      return;
    default:
      // Control bytes and the continuation bytes of UTF-8 take no column.
      if (byte < 0x20 || byte == 0x7F || (byte & 0xC0) == 0x80) return;
      // A UTF-8 character is counted by its lead byte: of C3 A9, C3 gets here and A9 has returned
      // above, so the column moves by one.
      ++*console.column;
      return;
  }
}

// The column is advanced before the bytes go out, so it is already up to date if the failure
// handler throws.
void Write(Console& console, std::string_view text) {
  for (const char c : text) Advance(console, static_cast<unsigned char>(c));
  WriteRaw(console, text);
}

// Formats into a small buffer first and goes to the heap only when the text doesn't fit. A
// formatting error gives an empty text.
std::string Format(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up the list it is given; args has to stay fresh for the second pass.
  va_copy(copy, args);
  char small[256];
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  // needed leaves out the terminating zero, so 255 characters still fit the buffer and 256 take
  // the second pass.
  if (static_cast<std::size_t>(needed) < sizeof small) return std::string(small, needed);
  // One byte more than the text, for the zero vsnprintf writes; the resize below drops it again.
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(needed));
  return text;
}

void Highlight(Console& console, std::string_view text) {
  if (console.mode.colour) WriteRaw(console, kHighlightOn);
  Write(console, text);
  if (console.mode.colour) WriteRaw(console, kHighlightOff);
}

}  // namespace

ConsoleMode ConsoleModeFor(bool is_terminal, const char* no_color, const char* term,
                           ColourChoice choice) {
  ConsoleMode mode;
  mode.terminal = is_terminal;
  // An unset TERM counts as a capable terminal; only the exact word "dumb" rules cursor moves out.
  mode.cursor_moves = is_terminal && (term == nullptr || std::strcmp(term, "dumb") != 0);
  switch (choice) {
    case ColourChoice::kAlways:
      mode.colour = true;
      break;
    case ColourChoice::kNever:
      mode.colour = false;
      break;
    case ColourChoice::kAuto:
      // On a terminal with TERM=xterm and NO_COLOR=1 this gives no colour while cursor_moves stays
      // true.
      mode.colour = mode.cursor_moves && (no_color == nullptr || no_color[0] == '\0');
      break;
  }
  return mode;
}

ConsoleMode DetectConsoleMode(std::FILE* stream) {
  return ConsoleModeFor(isatty(fileno(stream)) != 0, std::getenv("NO_COLOR"), std::getenv("TERM"),
                        g_colour);
}

void ConsoleChooseColour(ColourChoice choice) {
  // Stored before the loop, because DetectConsoleMode reads it. The loop detects afresh for the
  // stream in use, so a mode handed to ConsoleUse earlier is replaced.
  g_colour = choice;
  for (const ConsoleStream which : {ConsoleStream::kOut, ConsoleStream::kErr}) {
    Console& console = TheConsole(which);
    console.mode = DetectConsoleMode(console.stream);
  }
}

void ConsoleUse(ConsoleStream which, std::FILE* stream, ConsoleMode mode) {
  Console& console = TheConsole(which);
  // Text still buffered for the old stream goes out before anything reaches the new one. The old
  // stream is not closed; it remains its owner's.
  std::fflush(console.stream);
  console.stream = stream;
  console.mode = mode;
  console.column = &console.own_column;
  console.own_column = 1;
  if (which == ConsoleStream::kOut) {
    // The notices may still point at this column; they keep their own now.
    Console& err = TheConsole(ConsoleStream::kErr);
    // own_column stood still while the notices shared the other counter, so they go on from the
    // value it last held.
    err.column = &err.own_column;
  }
}

ConsoleTarget ConsoleTargetOf(ConsoleStream which) {
  const Console& console = TheConsole(which);
  return {console.stream, console.mode};
}

void ConsoleUse(std::FILE* stream, ConsoleMode mode) {
  ConsoleUse(ConsoleStream::kOut, stream, mode);
}

void ConsoleWrite(std::string_view text) { Write(TheConsole(), text); }

void ConsoleWrite(ConsoleStream stream, std::string_view text) { Write(TheConsole(stream), text); }

void ConsoleEndFullRow() {
  Console& console = TheConsole();
  // Eighty characters written from column 1 leave the column at 81. A longer row is past that and
  // gets no line end here.
  if (*console.column != kConsoleWidth + 1) return;
  WriteRaw(console, "\n");
  *console.column = 1;
}

void ConsoleEndLine(ConsoleStream stream) {
  Console& console = TheConsole(stream);
  if (*console.column != 1) Write(console, "\n");
}

bool ConsoleStreamsMeet() {
  const Console& out = TheConsole(ConsoleStream::kOut);
  const Console& err = TheConsole(ConsoleStream::kErr);
  // Equal column pointers mean the two terminals found at the start; equal streams mean ConsoleUse
  // sent both to one file.
  if (err.column == out.column || out.stream == err.stream) return true;
  struct stat a {
  }, b{};
  // Device and inode together identify a file, whichever descriptor leads to it. If either fstat
  // fails, the streams count as separate.
  return fstat(fileno(out.stream), &a) == 0 && fstat(fileno(err.stream), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  Write(TheConsole(), text);
}

void ConsolePrintf(ConsoleStream stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  Write(TheConsole(stream), text);
}

void ConsoleHighlight(std::string_view text) { Highlight(TheConsole(), text); }

void ConsoleHighlightf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  Highlight(TheConsole(), text);
}

void ConsoleMoveToColumn(int column) {
  Console& console = TheConsole();
  if (column < 1 || column > kConsoleWidth) return;
  // The escape sequence names an absolute column, so on a terminal the cursor can also move back
  // to the left.
  if (console.mode.cursor_moves) {
    char move[16];
    std::snprintf(move, sizeof move, "\x1b[%dG", column);
    WriteRaw(console, move);
    *console.column = column;
    return;
  }
  // From column 5 to column 12 this writes 7 blanks. WriteRaw doesn't count them, so the column is
  // set by hand.
  if (*console.column < column) {
    WriteRaw(console, std::string(static_cast<std::size_t>(column - *console.column), ' '));
    *console.column = column;
  }
}

bool ConsoleIsTerminal(ConsoleStream stream) { return TheConsole(stream).mode.terminal; }

int ConsoleColumn(ConsoleStream stream) { return *TheConsole(stream).column; }

void ConsoleFlush() {
  Console& console = TheConsole();
  // Errors of buffered writes surface here, so a flush reports failure just as a write does.
  if (std::fflush(console.stream) != 0) ReportFailure(console);
}

// Setting a handler again arms the report anew, even after an earlier one has been called and
// cleared.
void ConsoleOnWriteFailure(ConsoleFailureHandler handler) { g_on_failure = handler; }

}  // namespace tolvex
