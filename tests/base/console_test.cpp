/*
 * Pins the bytes the console writes and the column it believes the cursor is in. A table of cases
 * runs short write sequences through Capture, which points the shared console at a temporary file
 * and hands back both results; another test does the same with separate message and notice
 * streams. The remaining tests check how terminal state, environment values and an explicit colour
 * choice turn into a ConsoleMode. The console is global state, so a test that redirects it has to
 * point it back at the standard streams before closing its own file.
 */
#include "base/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tolvex {
namespace {

// Runs the writes against a temporary file in the given mode and gives back
// the bytes and the column the console ended at.
struct Captured {
  std::string bytes;
  // Counted from 1, and names the cell the next character would take: after "abc" it is 4, right
  // after a line break it is 1.
  int column = 0;
};

Captured Capture(ConsoleMode mode, const std::function<void()>& writes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  ConsoleUse(file, mode);
  writes();
  Captured captured;
  // Read while the console still uses the file, since the ConsoleUse below moves it to another
  // stream.
  captured.column = ConsoleColumn();
  ConsoleFlush();
  std::rewind(file);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) captured.bytes.append(buffer, got);
  // Goes before fclose, or the console would keep a pointer to a closed stream for whatever writes
  // next.
  ConsoleUse(stdout, ConsoleMode{});
  std::fclose(file);
  return captured;
}

constexpr ConsoleMode kPlain{};
constexpr ConsoleMode kTerminal{.colour = true, .cursor_moves = true};
// Exactly one full row: written from column 1 it leaves the column at 81, the state in which
// ConsoleEndFullRow adds a line end.
const std::string kRule(80, '=');

struct ConsoleCase {
  const char* name;
  ConsoleMode mode;
  std::function<void()> writes;
  std::string bytes;
  int column;
};

// In the tab case "ab" ends at column 3, the tab carries the count to column 9 and "c" leaves it
// at 10, although the tab stays a single byte in the output.
TEST(Console, TracksColumnsPadsAndEndsFullRows) {
  const ConsoleCase cases[] = {
      {"plain text", kPlain, [] { ConsoleWrite("abc"); }, "abc", 4},
      {"line break resets", kPlain, [] { ConsoleWrite("abc\nde"); }, "abc\nde", 3},
      {"carriage return resets", kPlain, [] { ConsoleWrite("abc\rd"); }, "abc\rd", 2},
      {"pad to a column", kPlain,
       [] {
         ConsoleWrite("ab");
         // From column 3 to column 6 takes three spaces.
         ConsoleMoveToColumn(6);
         ConsoleWrite("x");
       },
       "ab   x", 7},
      {"no pad when already there", kPlain,
       [] {
         ConsoleWrite("abcde");
         ConsoleMoveToColumn(6);
       },
       "abcde", 6},
      {"no pad when past the column", kPlain,
       [] {
         ConsoleWrite("abcdefgh");
         // The cursor stands at 9 and a plain stream can't move back, so nothing is written and
         // "!" follows at once, ending at 10.
         ConsoleMoveToColumn(3);
         ConsoleWrite("!");
       },
       "abcdefgh!", 10},
      {"a column past 80 leaves the cursor", kPlain,
       [] {
         ConsoleWrite("a");
         // Columns run from 1 to 80; 81 and 0 fall just outside on either side and are ignored, so
         // the count stays at 2.
         ConsoleMoveToColumn(81);
         ConsoleMoveToColumn(0);
       },
       "a", 2},
      {"pad to column 80", kPlain, [] { ConsoleMoveToColumn(80); }, std::string(79, ' '), 80},
      {"an 80-column rule is ended", kPlain,
       [] {
         ConsoleWrite(kRule);
         // The column is 81 here, so a line end is written and the "x" starts a new row, ending at
         // 2.
         ConsoleEndFullRow();
         ConsoleWrite("x");
       },
       kRule + "\nx", 2},
      {"a rule left open is not broken", kPlain,
       [] {
         ConsoleWrite(kRule);
         ConsoleWrite("x");
       },
       kRule + "x", 82},
      {"only a row of exactly 80 is ended", kPlain,
       [] {
         ConsoleWrite(kRule + "=");
         // 81 characters leave column 82, one past a full row, so no line end is added; the 79
         // characters below stop at 80 and get none either.
         ConsoleEndFullRow();
         ConsoleWrite("\n" + std::string(79, '='));
         ConsoleEndFullRow();
       },
       kRule + "=\n" + std::string(79, '='), 80},
      {"text is never broken in the middle", kPlain,
       [] {
         ConsoleWrite(std::string(78, '-'));
         ConsoleWrite("abcd");
       },
       std::string(78, '-') + "abcd", 83},
      {"79 columns do not wrap", kPlain, [] { ConsoleWrite(std::string(79, '-')); },
       std::string(79, '-'), 80},
      {"a full row with its own line end gets no second one", kPlain,
       [] {
         ConsoleWrite(kRule + "\n");
         // The line end has already reset the column to 1, so there is no full row left to end.
         ConsoleEndFullRow();
       },
       kRule + "\n", 1},
      {"padding then text fill the row", kPlain,
       [] {
         // Padding counts towards the row like text: 70 spaces and ten digits make 80 characters,
         // hence column 81.
         ConsoleMoveToColumn(71);
         ConsoleWrite("0123456789");
       },
       std::string(70, ' ') + "0123456789", 81},
      {"tab stops every eight", kPlain, [] { ConsoleWrite("ab\tc"); }, "ab\tc", 10},
      {"printf", kPlain, [] { ConsolePrintf("%s=%04X", "id", 0x40a0); }, "id=40A0", 8},
      {"long printf", kPlain, [] { ConsolePrintf("%s", std::string(300, 'y').c_str()); },
       std::string(300, 'y'), 301},
      {"highlight is plain off a terminal", kPlain,
       [] {
         // 17 characters plus the "5" make 18, so the column is 19 and no escape bytes appear.
         ConsoleHighlight("Can't open x file");
         ConsoleHighlightf("%d", 5);
       },
       "Can't open x file5", 19},
      {"highlight on a terminal", kTerminal, [] { ConsoleHighlight("hi"); }, "\x1b[1mhi\x1b[0m", 3},
      {"highlight escapes take no column", kTerminal,
       [] {
         // 79 letters and the "x" fill the row exactly. If the escape bytes were counted, the
         // column would be past 81 and ConsoleEndFullRow would add nothing.
         ConsoleHighlightf("%s", std::string(79, 'h').c_str());
         ConsoleWrite("x");
         ConsoleEndFullRow();
       },
       "\x1b[1m" + std::string(79, 'h') + "\x1b[0mx\n", 1},
      {"cursor move on a terminal", kTerminal,
       [] {
         ConsoleWrite("abcdefgh");
         // With cursor moves on, going back from column 9 to 3 works: an absolute-column escape is
         // written instead of spaces, and the "x" then ends at 4.
         ConsoleMoveToColumn(3);
         ConsoleWrite("x");
       },
       "abcdefgh\x1b[3Gx", 4},
      {"no colour but cursor moves", ConsoleMode{.colour = false, .cursor_moves = true},
       [] {
         // The two mode flags work apart: the highlight comes out as bare text while the move
         // below is still an escape.
         ConsoleHighlight("a");
         ConsoleMoveToColumn(40);
       },
       "a\x1b[40G", 40},
  };
  for (const ConsoleCase& c : cases) {
    // The expected columns rely on the count starting at 1 for each case, on the new file Capture
    // opens.
    const Captured captured = Capture(c.mode, c.writes);
    EXPECT_EQ(captured.bytes, c.bytes) << c.name;
    EXPECT_EQ(captured.column, c.column) << c.name;
  }
}

// Flushes first so that bytes still buffered are in the file, then reads from the start. The
// stream is left at its end.
std::string ReadBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  return bytes;
}

// Notices land on their own stream and leave the messages' column alone, so
// a message after a notice is laid out from where its own row stands.
TEST(Console, NoticesKeepTheirStreamAndColumn) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  ConsoleUse(ConsoleStream::kOut, out, kPlain);
  ConsoleUse(ConsoleStream::kErr, err, kPlain);
  // 13 characters, so the message column is 14.
  ConsoleWrite("Adding a.bin ");
  ConsoleWrite(ConsoleStream::kErr, "..");
  // The line end resets only the notice column; the "17" after it brings that to 3.
  ConsolePrintf(ConsoleStream::kErr, "Can't open %s\n", "x");
  ConsoleWrite(ConsoleStream::kErr, "17");
  const int out_column = ConsoleColumn();
  const int err_column = ConsoleColumn(ConsoleStream::kErr);
  // Six spaces, from 14 to 20. Had the notices moved this count, the padding would be of another
  // length.
  ConsoleMoveToColumn(20);
  ConsoleWrite("|");
  EXPECT_EQ(out_column, 14);
  EXPECT_EQ(err_column, 3);
  EXPECT_EQ(ReadBack(out), "Adding a.bin       |");
  EXPECT_EQ(ReadBack(err), "..Can't open x\n17");
  // Both streams go back to the standard ones before the files are closed.
  ConsoleUse(ConsoleStream::kOut, stdout, ConsoleMode{});
  ConsoleUse(ConsoleStream::kErr, stderr, ConsoleMode{});
  std::fclose(out);
  std::fclose(err);
}

TEST(ConsoleMode, EscapesOnlyOnATerminalAndColourOnlyWithoutNoColor) {
  struct ModeCase {
    bool is_terminal;
    const char* no_color;
    const char* term;
    bool colour;
    bool cursor_moves;
  };
  // An empty NO_COLOR counts as not set, and a missing TERM does not turn escapes off, while
  // "dumb" turns off both colour and moves.
  const ModeCase cases[] = {
      {true, nullptr, "xterm", true, true},  {true, "1", "xterm", false, true},
      {true, "", "xterm", true, true},       {true, nullptr, nullptr, true, true},
      {true, nullptr, "dumb", false, false}, {false, nullptr, "xterm", false, false},
      {false, "1", "xterm", false, false},
  };
  for (const ModeCase& c : cases) {
    const ConsoleMode mode = ConsoleModeFor(c.is_terminal, c.no_color, c.term);
    EXPECT_EQ(mode.colour, c.colour) << c.is_terminal << " " << (c.no_color ? c.no_color : "-");
    EXPECT_EQ(mode.cursor_moves, c.cursor_moves) << (c.term ? c.term : "-");
  }
}

// An explicit choice decides the colour alone; column moves still follow the
// terminal.
TEST(ConsoleMode, AChosenColourOverridesTheEnvironment) {
  struct ChoiceCase {
    ColourChoice choice;
    bool is_terminal;
    const char* no_color;
    const char* term;
    bool colour;
    bool cursor_moves;
  };
  // kAlways wins over a non-terminal, NO_COLOR and "dumb" alike, yet moves stay off for the first
  // and last of these. kNever on a capable terminal still leaves the moves on.
  const ChoiceCase cases[] = {
      {ColourChoice::kAlways, false, nullptr, "xterm", true, false},
      {ColourChoice::kAlways, true, "1", "xterm", true, true},
      {ColourChoice::kAlways, true, nullptr, "dumb", true, false},
      {ColourChoice::kNever, true, nullptr, "xterm", false, true},
      {ColourChoice::kAuto, true, nullptr, "xterm", true, true},
  };
  for (const ChoiceCase& c : cases) {
    const ConsoleMode mode = ConsoleModeFor(c.is_terminal, c.no_color, c.term, c.choice);
    EXPECT_EQ(mode.colour, c.colour) << static_cast<int>(c.choice) << " " << c.is_terminal;
    EXPECT_EQ(mode.cursor_moves, c.cursor_moves) << static_cast<int>(c.choice);
  }
}

// Goes through the real detection instead of passing the terminal flag in, so the result must be
// plain whatever NO_COLOR and TERM hold when the tests run.
TEST(ConsoleMode, AFileIsNoTerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const ConsoleMode mode = DetectConsoleMode(file);
  EXPECT_FALSE(mode.colour);
  EXPECT_FALSE(mode.cursor_moves);
  std::fclose(file);
}

}  // namespace
}  // namespace tolvex
