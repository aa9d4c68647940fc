/*
 * Checks how ReadCommandLine sorts the arguments into an outcome. There are two forms: the image
 * name comes first, or the first argument is an option word and the name is built from the _last
 * variable with ".bin" added. The first test walks a table of argument lists and environments
 * through both forms; the second looks at the number attached to a group option word. The outcome
 * decides which other fields are compared, since not each of them matters for a run that stops
 * early.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex {
namespace {

using Outcome = CommandLine::Outcome;

struct Case {
  std::vector<std::string> args;
  std::vector<std::string> env;
  Outcome outcome;
  std::string image_name;
  // Index into args of the first option word: 1 after an image name, 0 in the environment form.
  // Compared only when the outcome is kRun.
  std::size_t first_option;
  bool err;
};

// Brackets keep the arguments apart in a failure message, so an empty one or one with a space can
// be seen.
std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(ReadCommandLine, FormsAndTheFirstOptionWord) {
  const std::vector<std::string> last = {"PATH=/bin", "_last=ABC"};
  // Whether a word may stand alone depends on the form: "/btvga" is refused after an image name
  // but runs with _last, while "/logo" runs in both. The listing takes nothing after it, not even
  // "/err". _last matches in either case, its value starts after the first "=", and an entry with
  // an empty value is passed over for a later one.
  const Case cases[] = {
      {{}, last, Outcome::kUsage, "", 0, false},
      {{"bios.bin"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/vga"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/vsa"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/btvga"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/logo"}, last, Outcome::kRun, "bios.bin", 1, false},
      {{"bios.bin", "/D"}, last, Outcome::kRun, "bios.bin", 1, false},
      {{"bios.bin", "/d", "x"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/D", "/err"}, last, Outcome::kUsage, "bios.bin", 1, true},
      {{"bios.bin", "/vga", "a.rom"}, last, Outcome::kRun, "bios.bin", 1, false},
      {{"bios.bin", "/vga", "a.rom", "/ERR"}, last, Outcome::kRun, "bios.bin", 1, true},
      {{"bios.bin", "/pcii", "a.rom"}, last, Outcome::kUsage, "bios.bin", 1, false},
      {{"bios.bin", "/group5", "a.rom"}, last, Outcome::kRun, "bios.bin", 1, false},
      {{"bios.bin", "/group"}, last, Outcome::kUsage, "bios.bin", 1, false},
      // The environment form: the first argument is an option word.
      {{"/D"}, last, Outcome::kRun, "ABC.bin", 0, false},
      {{"/d", "x"}, last, Outcome::kUsage, "ABC.bin", 0, false},
      {{"/btvga"}, last, Outcome::kRun, "ABC.bin", 0, false},
      {{"/logo"}, last, Outcome::kRun, "ABC.bin", 0, false},
      {{"/vga", "a.rom"}, last, Outcome::kRun, "ABC.bin", 0, false},
      {{"/group3", "a.rom"}, last, Outcome::kRun, "ABC.bin", 0, false},
      // A lone word that may not stand alone is read as an image name.
      {{"/vga"}, last, Outcome::kUsage, "/vga", 1, false},
      {{"/D"}, {"_LAST=xyz"}, Outcome::kRun, "xyz.bin", 0, false},
      {{"/D"}, {"_last=a=b"}, Outcome::kRun, "a=b.bin", 0, false},
      {{"/D"}, {"_last=", "_last=late"}, Outcome::kRun, "late.bin", 0, false},
      {{"/D"}, {"_last="}, Outcome::kNoImageName, "", 0, false},
      {{"/D"}, {"_lastx=ABC"}, Outcome::kNoImageName, "", 0, false},
      {{"/D"}, {}, Outcome::kNoImageName, "", 0, false},
      {{"/vga", "a.rom", "/err"}, {}, Outcome::kNoImageName, "", 0, true},
      // The missing variable is reported before the listing's own rule.
      {{"/D", "x"}, {}, Outcome::kNoImageName, "", 0, false},
  };
  for (const Case& c : cases) {
    // A copy, because the table is const and envp needs writable pointers. env must not change
    // once the pointers are taken, or they could dangle.
    std::vector<std::string> env = c.env;
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    // An environment block has no length; the null entry marks its end.
    envp.push_back(nullptr);
    const CommandLine line = ReadCommandLine(c.args, envp.data());
    EXPECT_EQ(line.outcome, c.outcome) << Describe(c.args);
    EXPECT_EQ(line.err_requested, c.err) << Describe(c.args);
    // Checked after err_requested on purpose: "/err" is noticed even when no image name can be
    // found.
    if (c.outcome == Outcome::kNoImageName) continue;
    if (!c.args.empty()) {
      EXPECT_EQ(line.image_name, c.image_name) << Describe(c.args);
    }
    if (c.outcome == Outcome::kRun) {
      EXPECT_EQ(line.first_option, c.first_option) << Describe(c.args);
    }
  }
}

TEST(ReadCommandLine, GroupNumberOfTheFirstOptionWord) {
  const struct {
    // "/group" followed by a separate "5" has number 0, so the digits count only when joined to
    // the word. "/group29" is past the last row, 28: it is still a group word and still runs, but
    // has no number.
    std::vector<std::string> args;
    std::optional<int> number;
  } cases[] = {
      {{"bios.bin", "/group5", "a.rom"}, 5},
      {{"bios.bin", "/GROUP12", "a.rom"}, 12},
      {{"bios.bin", "/group", "5"}, 0},
      {{"bios.bin", "/group29", "a.rom"}, std::nullopt},
      {{"/group7", "a.rom"}, 7},
  };
  // An array and not a string literal, since envp holds pointers to non-const char. Only the
  // "/group7" case needs it, to get past the missing image name and reach kRun.
  char last[] = "_last=ABC";
  char* envp[] = {last, nullptr};
  for (const auto& c : cases) {
    const CommandLine line = ReadCommandLine(c.args, envp);
    EXPECT_EQ(line.outcome, Outcome::kRun) << Describe(c.args);
    EXPECT_TRUE(line.first_word.is_group) << Describe(c.args);
    EXPECT_EQ(line.first_word.number, c.number) << Describe(c.args);
  }
}

}  // namespace
}  // namespace tolvex
