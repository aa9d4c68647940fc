// The modes of the command line and the long options each one takes: one
// row per mode. A long option its mode does not take is refused before
// anything is opened, so that nothing given is silently dropped; --help's
// usage lines are made from the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/long_options.h"

namespace tolvex {

struct ModeRow;

// What a mode's run gets: its row, the options and the words after them.
struct ModeCall {
  const ModeRow& mode;
  const LongOptions& options;
  const std::vector<std::string>& words;  // the arguments after the long options
  char* const* envp = nullptr;
};

struct ModeRow {
  std::string_view option = {};    // the long option that asks for it; empty: the option words
  std::string_view name = {};      // the mode as messages name it
  std::string_view operands = {};  // what follows the options, as --help's usage line shows it
  std::string_view takes = {};     // the other long options it takes, blank-separated; "*": any
  bool several_images = false;     // more than one IMAGE after the options
  bool yields_to_option_words = false;         // an option word after the image makes it theirs
  bool reads_standard_input = false;           // IMAGE "-" is standard input
  int (*run)(const ModeCall& call) = nullptr;  // nullptr: the option words' run
};

// Every mode. When several modes' options are given, the first row of them
// is the mode and the others are refused beside it.
std::span<const ModeRow> ModeTable();

// The option words' row.
const ModeRow& OptionWordsMode();

bool ModeTakes(const ModeRow& mode, std::string_view option_name);

struct ModeChoice {
  const ModeRow* mode = nullptr;
  std::string refusal;  // not empty: "--slot: can't go with --verify" and the like
};

// The mode of a command line whose long options were read without error,
// words being the arguments after them.
ModeChoice ChooseMode(const LongOptions& options, const std::vector<std::string>& words);

}  // namespace tolvex
