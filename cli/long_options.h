// The options of the Linux command surface: they begin with "-", stand before
// the image name (or the first option word of the _last form) and end at the
// first argument that does not begin with "-", or at "--".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace tolvex {

// One option as the command line gave it.
struct GivenOption {
  std::string_view name;  // the table's name: "dry-run"
  std::string word;       // as written: "-n", "--dry-run", "--color=never"
};

// What the long options asked for: one field per option, defaults meaning
// "not given". New options add a field here and a row to the table.
struct LongOptions {
  bool help = false;
  bool version = false;
  bool json = false;
  bool verify = false;
  bool dry_run = false;
  bool no_wait = false;  // a changing run refuses an image another run holds
  std::optional<std::string> extract_all_dir;
  std::optional<char> slot;            // answers the release/extract menu
  std::optional<std::string> output;   // answers the extract file-name prompt
  std::string logo_signature;          // empty: taken from the image
  std::string epa_form;                // empty, "cells" or "bitmap"
  bool fit = false;                    // pictures scaled to the board's logo
  bool dither = false;                 // pictures' colours with error diffusion
  std::optional<std::string> preview;  // a logo made is written here as a PNG
  bool microcode_list = false;
  std::optional<std::string> microcode_add;        // the package FILE
  std::optional<std::string> microcode_remove;     // CPUID[/FLAGS]
  std::optional<std::string> microcode_extract;    // DIR
  std::optional<std::string> system_bios_extract;  // FILE, "-": standard output
  std::optional<std::string> system_bios_replace;  // FILE
  std::optional<std::string> set_bios_id;          // TEXT
  bool force = false;  // --microcode-add: equal or lower revisions; logo adds: over unknown forms
  bool diff = false;   // compare the two images named after the options
  bool list_roms = false;
  bool list_pictures = false;
  bool fix_rom_checksum = false;   // an added ROM's sum is corrected in the copy that is added
  bool rewrite_checksums = false;  // the checksum pass alone on the image named after it
  ColourChoice colour = ColourChoice::kAuto;
  bool quiet = false;                 // no banner, no progress of the compressions
  std::optional<std::string> backup;  // the suffix of the image's backup
  bool identify = false;              // one line per image: which BIOS it is
  // The images of a mode that reads several, one name a line (or ended by a
  // NUL byte) in FILE; "-" is standard input.
  std::optional<std::string> files_from;
  std::optional<std::string> files0_from;

  bool given = false;              // at least one option, or "--"
  std::vector<GivenOption> named;  // the options read, in order
  std::size_t rest = 0;            // index of the first argument after the options
  std::string error;               // not empty: the command line is refused with it
  std::string error_word;          // the option the error is about
};

// One long option. apply stores the value (or the flag) and gives an error
// text when the value is not acceptable.
struct LongOptionRow {
  std::string_view name;        // without the leading "--"
  char letter = 0;              // the one-letter form ("-h"), 0 when none
  std::string_view value_name;  // "DIR"; empty for a flag; "[=WHEN]": only after "="
  std::string_view help;        // one line for --help
  std::string (*apply)(LongOptions& options, std::string_view value) = nullptr;
};

// Every long option, in the order --help shows them.
std::span<const LongOptionRow> LongOptionTable();

// Whether the word is one of the options as the command line would write
// it: "--dry-run", "--color=never", "-n", "-qn".
bool IsLongOptionWord(std::string_view word);

// Reads the options at the front of args (the arguments after the program
// path): "--name", "--name=value", "--name value", "-x" and grouped letters
// ("-qn"). A "-" alone is an operand (standard input). Stops at the first
// error.
LongOptions ReadLongOptions(const std::vector<std::string>& args);

}  // namespace tolvex
