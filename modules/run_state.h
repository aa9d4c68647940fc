// The state of one run and of the option being processed.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_handle.h"
#include "base/kinds.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

// One mark per slot index (module ID - 4080h) for the slot kinds; a mark
// says the slot holds a different ROM than one added earlier in the run.
inline constexpr std::size_t kSlotMarkCount = 50;

// The extract file name given on the command line (--output -) that sends
// the module's bytes to standard output. Typed at the prompt it is a file.
inline constexpr std::string_view kStandardOutputName = "-";

// A file an option leaves in the current directory for the user (the
// module it added as bios.rom, the ROM it decoded as original.tmp, a default
// program's load image): the run never reads it back.
struct LeftFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct RunContext {
  std::string image_name;
  bool err_requested = false;
  std::bitset<kMaxKindCode + 1> failed_kinds;
  std::int16_t group_number = 0;
  std::size_t option_index = 0;
  ImageBytes image;               // the image in memory
  std::string working_copy_path;  // the copy the commit will fill; empty when none
  ImageLayout layout;
  bool image_written = false;
  CodecState codec;
  std::bitset<kSlotMarkCount> slot_marks;  // set by the add walks, kept for the run
  // Logo settings from the command line. An empty signature is taken from
  // the image's own picture modules; the EPA form is "", "cells" or "bitmap"
  // (empty: the form of the image's own EPA module).
  std::string forced_logo_signature;
  std::string forced_epa_form;
  // A picture added as a logo is scaled to the board's logo (--fit) and its
  // colours diffused (--dither).
  bool fit = false;
  bool dither = false;
  // --preview: each logo made is also written there as a PNG (the run is a
  // dry run then).
  std::string preview_path;
  // --force: a picture module of a form tolvex cannot write is replaced too.
  bool force = false;
  // An added ROM's sum is corrected in the copy that is added; a dry run
  // says what it would change.
  bool fix_rom_checksum = false;
  bool dry_run = false;
  bool quiet = false;  // the compressions show no "Adding" line, dots or ratio
  // Answers given on the command line instead of standard input: the slot
  // character of the release/extract menu and the extract file name.
  std::optional<char> slot_answer;
  std::optional<std::string> extract_name_answer;  // kStandardOutputName: the bytes go there
  unsigned failures = 0;             // every failure recorded, "/err" or not (for --json)
  std::vector<LeftFile> left_files;  // written when the option ends
  // Notices about what the board will do with an added module: said only
  // once the add has gone through, never before a refusal of the same add.
  std::vector<std::string> board_notices;
};

struct OptionState {
  std::uint8_t kind = 0;       // after /ncr and /aha became /pci
  std::uint8_t word_kind = 0;  // the option word's own kind (default files)
  bool default_file_mode = false;
  std::uint16_t module_id = kNoModuleId;
  std::string module_id_text;
  std::uint16_t isa_address = 0;
  bool failed = false;
  std::string rom_file_name;  // the RomFile; empty in default-file mode
  FileHandle input_file;      // the opened RomFile
};

// Counts the option's kind for the "/err" report (only when it was asked for).
inline void RecordFailure(RunContext& run, std::uint8_t kind) {
  ++run.failures;
  if (run.err_requested && kind <= kMaxKindCode) run.failed_kinds.set(kind);
}

// How an operation leaves the option loop.
enum class LoopStep { kGoOn, kEndLoop };

}  // namespace tolvex
