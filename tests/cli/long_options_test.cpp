// Reading the options in front of the image name.
#include "cli/long_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/kinds.h"
#include "cli/extract_all.h"

namespace tolvex {
namespace {

// Checks the reader of the long options directly, without starting the tool, together with the
// naming of extracted files and the texts that document the options. A table drives
// ReadLongOptions through the places where reading ends and the inputs it refuses; a second test
// checks the fields it fills. The last tests load the completion script and the manual page from
// the source tree and compare them with the option tables, so an option added to the code but not
// to those texts fails here.
struct ReadCase {
  const char* name;
  std::vector<std::string> args;
  std::size_t rest;
  std::string error_word;  // empty: read without error
};

TEST(LongOptions, WhereTheOptionsEndAndWhatIsRefused) {
  const ReadCase cases[] = {
      {"no options", {"bios.bin", "/D"}, 0, ""},
      {"an option word ends them", {"--json", "/D"}, 1, ""},
      {"the image name ends them", {"-n", "bios.bin", "/vga", "a.rom"}, 1, ""},
      {"-- ends them", {"--", "-odd.bin", "/D"}, 1, ""},
      {"values are taken from the next argument", {"--slot", "2", "--output", "x", "b"}, 4, ""},
      {"or after =", {"--output=x.rom", "--slot=A", "b"}, 2, ""},
      {"a bad value after = is named so", {"--slot=12", "b"}, 1, "--slot=12"},
      {"a value may begin with -", {"--output", "-x", "b"}, 2, ""},
      {"unknown long option", {"--jsn", "bios.bin"}, 1, "--jsn"},
      {"unknown letter", {"-x", "bios.bin"}, 1, "-x"},
      // "-" names standard input, as an image name.
      {"a lone dash is no option", {"-", "bios.bin"}, 0, ""},
      {"letters are grouped", {"-qn", "bios.bin"}, 1, ""},
      {"an unknown letter in a group", {"-qz", "bios.bin"}, 1, "-z"},
      {"missing value", {"--extract-all"}, 1, "--extract-all"},
      {"a flag given a value", {"--json=yes", "b"}, 1, "--json"},
      {"slot of two characters", {"--slot", "12", "b"}, 2, "--slot 12"},
      {"empty output name", {"--output=", "b"}, 1, "--output="},
      {"bad EPA form", {"--epa-form", "tiles", "b"}, 2, "--epa-form tiles"},
      {"short signature", {"--logo-signature", "AB", "b"}, 2, "--logo-signature AB"},
      {"signature with a control byte",
       {"--logo-signature",
        "AB\x01"
        "C",
        "b"},
       2,
       "--logo-signature AB\x01"
       "C"},
      {"the first error stops the reading", {"--bad", "--worse", "b"}, 1, "--bad"},
  };
  for (const ReadCase& c : cases) {
    const LongOptions options = ReadLongOptions(c.args);
    EXPECT_EQ(options.error_word, c.error_word) << c.name;
    EXPECT_EQ(options.error.empty(), c.error_word.empty()) << c.name;
    if (c.error_word.empty()) {
      EXPECT_EQ(options.rest, c.rest) << c.name;
    }
  }
}

TEST(LongOptions, ValuesLandInTheirFields) {
  const LongOptions options = ReadLongOptions(
      {"-n", "--json", "--verify", "--slot", "b", "--output", "out.rom", "--extract-all", "dir",
       "--logo-signature", "AB12", "--epa-form", "cells", "-h", "-V", "bios.bin"});
  EXPECT_TRUE(options.error.empty()) << options.error;
  EXPECT_TRUE(options.given);
  EXPECT_TRUE(options.dry_run);
  EXPECT_TRUE(options.json);
  EXPECT_TRUE(options.verify);
  EXPECT_TRUE(options.help);
  EXPECT_TRUE(options.version);
  EXPECT_EQ(options.slot, 'b');
  EXPECT_EQ(options.output, "out.rom");
  EXPECT_EQ(options.extract_all_dir, "dir");
  EXPECT_EQ(options.logo_signature, "AB12");
  EXPECT_EQ(options.epa_form, "cells");
  // The fifteen arguments before bios.bin are the options and their values, so the image name
  // stands at index 15.
  EXPECT_EQ(options.rest, 15u);

  // An option behind the image name isn't read, so given stays false. A bare -- sets it although
  // it selects nothing.
  EXPECT_FALSE(ReadLongOptions({"bios.bin", "--json"}).given);
  EXPECT_TRUE(ReadLongOptions({"--", "bios.bin"}).given);
}

TEST(ExtractFileName, NothingThatLeavesOrHidesInTheDirectory) {
  struct NameCase {
    unsigned index;
    const char* listing_name;
    // A std::string because a stored name may hold a zero byte. Case 7 passes its length of 5,
    // since a plain literal would end after the n; its unprintable bytes then vanish from the file
    // name.
    std::string stored;
    const char* file;
  };
  const NameCase cases[] = {
      {1, "VGA ROM[1]", "VIDEO.ROM", "01_VGA_ROM_1_VIDEO.ROM"},
      {0, "System BIOS", "SYSBIOS.BIN", "00_System_BIOS_SYSBIOS.BIN"},
      {2, "OEM0 CODE", "../../x/y.bin", "02_OEM0_CODE_y.bin"},
      {3, "OEM0 CODE", "C:\\DOS\\A.ROM", "03_OEM0_CODE_A.ROM"},
      {4, "OEM0 CODE", "..", "04_OEM0_CODE"},
      {5, "OEM0 CODE", ".profile", "05_OEM0_CODE_profile"},
      {6, "OEM0 CODE", "a/", "06_OEM0_CODE"},
      {7, "Other(7000:0003)", std::string("n\x00\x01\x1b\xff", 5), "07_Other_7000_0003_n"},
      {123, "", "", "123"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(ExtractFileName(c.index, c.listing_name, c.stored), c.file) << c.file;
}

// A file that can't be opened gives an empty string, so callers have to notice that themselves.
std::string SourceText(const char* relative) {
  std::ifstream in(std::filesystem::path(TOLVEX_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The word stands in the text, not only as the start of a longer one.
bool HasWord(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const char next = end < text.size() ? text[end] : ' ';
    // A following letter, digit or hyphen means a longer option: --microcode is not found in
    // --microcode-list. The backslash is refused because the manual writes that hyphen as \-. The
    // cast keeps isalnum defined for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '\\') return true;
  }
  return false;
}

// Every long option reaches the completion and the manual page; every option
// word the completion.
TEST(LongOptions, CompletionAndManualKnowEveryOption) {
  const std::string completion = SourceText("completion/tolvex");
  const std::string manual = SourceText("man/tolvex.1");
  ASSERT_FALSE(completion.empty());
  for (const LongOptionRow& row : LongOptionTable()) {
    const std::string name = "--" + std::string(row.name);
    EXPECT_TRUE(HasWord(completion, name)) << name;
    std::string roff;
    // The manual escapes its hyphens, so --json is looked up as \-\-json.
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(HasWord(manual, roff)) << roff;
  }
  // Codes without a kind give null and are skipped. The counter is eight bits wide, so
  // kMaxKindCode must stay below 255 for the loop to end.
  for (std::uint8_t code = 1; code <= kMaxKindCode; ++code) {
    const ModuleKind* row = KindByCode(code);
    if (row == nullptr) continue;
    const std::string word = code == kDisplay ? "/D" : std::string(row->option_word);
    EXPECT_TRUE(HasWord(completion, word)) << word;
  }
}

// The JSON examples of the manual page are JSON.
TEST(LongOptions, ManualExamplesParse) {
  std::istringstream manual(SourceText("man/tolvex.1"));
  std::size_t examples = 0;
  std::string example;
  bool inside = false;
  for (std::string line; std::getline(manual, line);) {
    if (line == ".nf") {
      inside = true;
      example.clear();
    } else if (line == ".fi" && inside) {
      inside = false;
      // Blocks that don't begin with a brace, such as command lines, aren't JSON examples and
      // don't count.
      if (example.empty() || example[0] != '{') continue;
      ++examples;
      std::string text;
      for (std::size_t i = 0; i < example.size(); ++i) {
        // Drops the backslash of \- and lets the next turn copy the hyphen. Other backslashes
        // stay, since JSON strings have escapes of their own.
        if (example[i] == '\\' && i + 1 < example.size() && example[i + 1] == '-') continue;
        text += example[i];
      }
      EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    } else if (inside) {
      example += line + "\n";
    }
  }
  // Without a minimum the test would pass on an unreadable page or one whose examples were no
  // longer found.
  EXPECT_GE(examples, 3u);
}

}  // namespace
}  // namespace tolvex
