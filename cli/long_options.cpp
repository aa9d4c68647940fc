/*
 * Reads the options at the front of the command line into a LongOptions, driven by one table.
 * ReadLongOptions loops over the arguments, ReadOne finds the row of a "--name" and ReadLetters
 * the row for each letter of a group, and both hand it to Apply, which settles the value and calls
 * the row's handler. They share one index, which moves on as options and values are used up. The
 * first refusal ends the reading and is kept in error_word and error for the caller to report.
 */
#include "cli/long_options.h"

#include <array>

#include "disk/image_backup.h"
#include "microcode/microcode_merge.h"
#include "modules/convert/logo_signature.h"
#include "modules/system_bios.h"

namespace tolvex {
namespace {

// The handlers share this form so that the table can point to them. An empty return means the
// option was taken; other text is the reason for a refusal, which Apply passes on. A handler that
// takes no value leaves its second parameter unnamed.
std::string SetHelp(LongOptions& o, std::string_view) {
  o.help = true;
  return {};
}
std::string SetVersion(LongOptions& o, std::string_view) {
  o.version = true;
  return {};
}
std::string SetJson(LongOptions& o, std::string_view) {
  o.json = true;
  return {};
}
std::string SetVerify(LongOptions& o, std::string_view) {
  o.verify = true;
  return {};
}
std::string SetDryRun(LongOptions& o, std::string_view) {
  o.dry_run = true;
  return {};
}
std::string SetNoWait(LongOptions& o, std::string_view) {
  o.no_wait = true;
  return {};
}
std::string SetExtractAll(LongOptions& o, std::string_view dir) {
  if (dir.empty()) return "needs a directory name";
  // Copied, since the view is only lent for the call. An option given twice simply stores again,
  // so the last value counts.
  o.extract_all_dir = std::string(dir);
  return {};
}
std::string SetSlot(LongOptions& o, std::string_view slot) {
  // Exactly one character: "C" is taken, while "12" and an empty value are refused.
  if (slot.size() != 1) return "takes one slot character";
  o.slot = slot.front();
  return {};
}
std::string SetOutput(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name";
  o.output = std::string(file);
  return {};
}
std::string SetLogoSignature(LongOptions& o, std::string_view signature) {
  if (!ValidLogoSignature(signature)) return "takes four printable ASCII characters";
  o.logo_signature = std::string(signature);
  return {};
}
std::string SetEpaForm(LongOptions& o, std::string_view form) {
  // Compared letter for letter, so "Cells" is refused.
  if (form != "cells" && form != "bitmap") return "takes cells or bitmap";
  o.epa_form = std::string(form);
  return {};
}
std::string SetFit(LongOptions& o, std::string_view) {
  o.fit = true;
  return {};
}
std::string SetDither(LongOptions& o, std::string_view) {
  o.dither = true;
  return {};
}
// The preview is a look before writing: the image stays as it is.
std::string SetPreview(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name";
  o.preview = std::string(file);
  // Set here as well as by --dry-run. No handler clears it, so the order of the two options makes
  // no difference.
  o.dry_run = true;
  return {};
}

std::string SetMicrocodeList(LongOptions& o, std::string_view) {
  o.microcode_list = true;
  return {};
}
std::string SetMicrocodeAdd(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name";
  o.microcode_add = std::string(file);
  return {};
}
std::string SetMicrocodeRemove(LongOptions& o, std::string_view selector) {
  // Parsed here only to refuse a bad selector early; what is stored is the text, not the parsed
  // result.
  if (!ParseUpdateSelector(selector)) return "takes CPUID or CPUID/FLAGS in hexadecimal";
  o.microcode_remove = std::string(selector);
  return {};
}
std::string SetMicrocodeExtract(LongOptions& o, std::string_view dir) {
  if (dir.empty()) return "needs a directory name";
  o.microcode_extract = std::string(dir);
  return {};
}
std::string SetSystemBiosExtract(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name";
  o.system_bios_extract = std::string(file);
  return {};
}
std::string SetSystemBiosReplace(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name";
  o.system_bios_replace = std::string(file);
  return {};
}
std::string SetBiosId(LongOptions& o, std::string_view text) {
  std::string problem = BiosIdProblem(text);
  // Stored only when there is no problem, so a refused text leaves set_bios_id as it was.
  if (problem.empty()) o.set_bios_id = std::string(text);
  return problem;
}
std::string SetForce(LongOptions& o, std::string_view) {
  o.force = true;
  return {};
}
std::string SetDiff(LongOptions& o, std::string_view) {
  o.diff = true;
  return {};
}
std::string SetRewriteChecksums(LongOptions& o, std::string_view) {
  o.rewrite_checksums = true;
  return {};
}

std::string SetListPictures(LongOptions& o, std::string_view) {
  o.list_pictures = true;
  return {};
}
std::string SetListRoms(LongOptions& o, std::string_view) {
  o.list_roms = true;
  return {};
}
std::string SetFixRomChecksum(LongOptions& o, std::string_view) {
  o.fix_rom_checksum = true;
  return {};
}

// The words other tools take too; the option alone is "always".
std::string SetColour(LongOptions& o, std::string_view when) {
  if (when.empty() || when == "always" || when == "yes" || when == "force")
    o.colour = ColourChoice::kAlways;
  else if (when == "never" || when == "no" || when == "none")
    o.colour = ColourChoice::kNever;
  else if (when == "auto" || when == "tty" || when == "if-tty")
    o.colour = ColourChoice::kAuto;
  else
    return "takes auto, always or never";
  return {};
}
std::string SetQuiet(LongOptions& o, std::string_view) {
  o.quiet = true;
  return {};
}
std::string SetIdentify(LongOptions& o, std::string_view) {
  o.identify = true;
  return {};
}
std::string SetFilesFrom(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name (-: standard input)";
  o.files_from = std::string(file);
  return {};
}
std::string SetFiles0From(LongOptions& o, std::string_view file) {
  if (file.empty()) return "needs a file name (-: standard input)";
  o.files0_from = std::string(file);
  return {};
}
// The option alone keeps the image as NAME.bak.
std::string SetBackup(LongOptions& o, std::string_view suffix) {
  // An empty suffix can only mean the option alone, because Apply refuses "--backup=" before it
  // gets here. The default then goes through the same check as a suffix that was given.
  if (suffix.empty()) suffix = kDefaultBackupSuffix;
  std::string problem = BackupSuffixProblem(suffix);
  if (problem.empty()) o.backup = std::string(suffix);
  return problem;
}

// The third field settles how a value is read: empty takes none, a text that begins with "[="
// takes one only after an equals sign, and other text needs one, attached or as the next argument.
// Apply and ReadLetters test for exactly "[=", so a new row must keep to that spelling. A letter
// of 0 means there is no short form.
constexpr std::array kTable = {
    LongOptionRow{"help", 'h', "", "show this help and exit", SetHelp},
    LongOptionRow{"version", 'V', "", "show the version and exit", SetVersion},
    LongOptionRow{"json", 0, "", "the listing or the results as one JSON document", SetJson},
    LongOptionRow{"verify", 0, "", "check the image without changing anything", SetVerify},
    LongOptionRow{"quiet", 'q', "", "no banner and no compression progress", SetQuiet},
    LongOptionRow{"color", 0, "[=WHEN]", "highlights: auto (on a terminal), always, never",
                  SetColour},
    LongOptionRow{"dry-run", 'n', "", "run on a copy and report; the image stays as it is",
                  SetDryRun},
    LongOptionRow{"no-wait", 0, "", "refuse an image another run is changing", SetNoWait},
    LongOptionRow{"backup", 0, "[=SUFFIX]", "keep the old image as IMAGE.bak (or IMAGESUFFIX)",
                  SetBackup},
    LongOptionRow{"extract-all", 0, "DIR", "decode every module into the new directory DIR",
                  SetExtractAll},
    LongOptionRow{"slot", 0, "C", "answer the release/extract slot menu with C", SetSlot},
    LongOptionRow{"output", 0, "FILE", "write an extract to FILE (-: standard output)", SetOutput},
    LongOptionRow{"logo-signature", 0, "XXXX", "the signature written into converted logos",
                  SetLogoSignature},
    LongOptionRow{"epa-form", 0, "FORM", "store EPA logos as cells or bitmap", SetEpaForm},
    LongOptionRow{"fit", 0, "", "scale a picture to the board's logo size", SetFit},
    LongOptionRow{"dither", 0, "", "a picture's colours with error diffusion", SetDither},
    LongOptionRow{"preview", 0, "FILE", "a logo added, as a PNG; the image stays as it is",
                  SetPreview},
    LongOptionRow{"microcode-list", 0, "", "list the CPU microcode updates of the image",
                  SetMicrocodeList},
    LongOptionRow{"microcode-add", 0, "FILE", "add the updates of FILE to the microcode module",
                  SetMicrocodeAdd},
    LongOptionRow{"microcode-remove", 0, "CPUID[/FLAGS]", "remove the module's updates of a CPU",
                  SetMicrocodeRemove},
    LongOptionRow{"microcode-extract", 0, "DIR", "write every microcode update into DIR",
                  SetMicrocodeExtract},
    LongOptionRow{"system-bios-extract", 0, "FILE",
                  "write the decoded System BIOS to FILE (-: stdout)", SetSystemBiosExtract},
    LongOptionRow{"system-bios-replace", 0, "FILE", "put FILE in as the decoded System BIOS",
                  SetSystemBiosReplace},
    LongOptionRow{"set-bios-id", 0, "TEXT", "write TEXT as the BIOS ID string the board shows",
                  SetBiosId},
    LongOptionRow{"force", 0, "", "also lower revisions, unknown logos, new sizes", SetForce},
    LongOptionRow{"diff", 0, "", "compare images A and B, named after it: --diff A B", SetDiff},
    LongOptionRow{"rewrite-checksums", 0, "", "only rewrite the checksums of the image after it",
                  SetRewriteChecksums},
    LongOptionRow{"list-pictures", 0, "", "list the picture modules: form, size, colours",
                  SetListPictures},
    LongOptionRow{"list-roms", 0, "", "list the option ROM modules: device, size, sum",
                  SetListRoms},
    LongOptionRow{"fix-rom-checksum", 0, "", "correct the sum of an added ROM (not of its file)",
                  SetFixRomChecksum},
    LongOptionRow{"identify", 0, "", "one line per image: BIOS ID, date, size, name", SetIdentify},
    LongOptionRow{"files-from", 0, "FILE", "read the image names from FILE, one a line",
                  SetFilesFrom},
    LongOptionRow{"files0-from", 0, "FILE", "read the image names from FILE, each NUL-ended",
                  SetFiles0From},
};

// Only a full name matches, so "--dry" does not find "dry-run". The pointer stays good for the
// whole run, as the table is a constant.
const LongOptionRow* FindByName(std::string_view name) {
  for (const LongOptionRow& row : kTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const LongOptionRow* FindByLetter(char letter) {
  for (const LongOptionRow& row : kTable) {
    // Without the test for 0, a NUL character would match the first row that has no letter. Case
    // counts: 'V' is in the table and 'v' is not.
    if (row.letter != 0 && row.letter == letter) return &row;
  }
  return nullptr;
}

// Gives false every time, so a caller can record the refusal and leave in one return statement.
bool Refuse(LongOptions& options, std::string_view word, std::string error) {
  options.error_word = std::string(word);
  options.error = std::move(error);
  return false;
}

// Takes the value of row and stores it; word is the option as written,
// attached the text after its "=" or after its letter in a group.
bool Apply(const std::vector<std::string>& args, std::size_t& index, LongOptions& options,
           const LongOptionRow& row, const std::string& word,
           std::optional<std::string_view> attached, bool after_equals) {
  std::string_view value;
  if (row.value_name.empty()) {
    if (attached) return Refuse(options, word, "takes no value");
  } else if (attached) {
    // "--color=" is a slip, not the option alone: say so rather than guess.
    if (attached->empty() && row.value_name.starts_with("[="))
      return Refuse(options, word + "=", "needs a value after \"=\"");
    value = *attached;
  } else if (row.value_name.starts_with("[=")) {
    // The option alone: apply gets the empty value.
  } else if (index < args.size()) {
    // Takes the next argument whatever it looks like. That lets "--output -" work, and it also
    // means that "--output --json" names a file "--json".
    value = args[index++];
  } else {
    return Refuse(options, word, "needs a value (" + std::string(row.value_name) + ")");
  }
  // Runs for options without a value too, with the empty view. What the handler answers decides
  // between the refusal and the entry in named.
  std::string problem = row.apply(options, value);
  // The value as it was written: "--color=bogus", "--slot 12".
  if (!problem.empty())
    return Refuse(options, word + (attached && after_equals ? "=" : " ") + std::string(value),
                  std::move(problem));
  // Reached only by an option that was taken. "--color=never" is noted whole, while "--slot C" is
  // noted as "--slot", without its separate value.
  options.named.push_back(
      {row.name, attached && after_equals ? word + "=" + std::string(value) : word});
  return true;
}

// "-qn": each letter an option; a letter that takes a value takes the rest
// of the group, or the next argument when it is last.
bool ReadLetters(const std::vector<std::string>& args, std::size_t& index, LongOptions& options) {
  // index moves past the group first, so that Apply finds the argument after it when a letter
  // needs a value from there.
  const std::string_view group = args[index++];
  // Starts at 1 to skip the dash. For "-qn" this applies "-q" and then "-n"; for "-qx" the "-q"
  // has taken effect before "-x" is refused.
  for (std::size_t at = 1; at < group.size(); ++at) {
    const std::string word = std::string("-") + group[at];
    const LongOptionRow* row = FindByLetter(group[at]);
    if (row == nullptr) return Refuse(options, word, "unknown option");
    std::optional<std::string_view> rest;
    if (!row->value_name.empty() && !row->value_name.starts_with("[=") && at + 1 < group.size())
      rest = group.substr(at + 1);
    if (!Apply(args, index, options, *row, word, rest, false)) return false;
    // The rest of the group was this letter's value, so its characters must not be read as
    // letters.
    if (rest) break;
  }
  return true;
}

// Reads the option at args[index]; advances index past it and its value.
bool ReadOne(const std::vector<std::string>& args, std::size_t& index, LongOptions& options) {
  const std::string_view arg = args[index];
  if (!arg.starts_with("--")) return ReadLetters(args, index, options);
  std::string_view name = arg.substr(2);
  std::optional<std::string_view> attached;
  // The first equals sign splits the argument, so a value may hold more of them: "--output=a=b"
  // gives the name "output" and the value "a=b".
  const std::size_t equals = name.find('=');
  if (equals != std::string_view::npos) {
    attached = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const std::string word = "--" + std::string(name);
  // Moved on before the lookup: Apply then finds a separate value at args[index], and after an
  // unknown option the index already stands behind it.
  ++index;
  const LongOptionRow* row = FindByName(name);
  if (row == nullptr) return Refuse(options, word, "unknown option");
  return Apply(args, index, options, *row, word, attached, true);
}

// A lone "-" is no option and ends the reading, like an image name. "--" does pass here and is
// dealt with in ReadLongOptions.
bool StartsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

std::span<const LongOptionRow> LongOptionTable() { return kTable; }

bool IsLongOptionWord(std::string_view word) {
  // For "--color=never" the equals sign is at 7, so 5 characters are taken, "color". Without one,
  // npos - 2 is still a huge count, which substr cuts to the end of the word.
  if (word.starts_with("--")) return FindByName(word.substr(2, word.find('=') - 2)) != nullptr;
  if (word.size() < 2 || word[0] != '-') return false;
  // One unknown letter is enough to say no: "-nq" is an option word and "-nx" is not.
  for (const char letter : word.substr(1))
    if (FindByLetter(letter) == nullptr) return false;
  return true;
}

LongOptions ReadLongOptions(const std::vector<std::string>& args) {
  LongOptions options;
  std::size_t index = 0;
  // Stops at the first argument that is no option, so in "IMAGE --json" nothing is read here and
  // given stays as it was.
  while (index < args.size() && StartsOption(args[index])) {
    // Set before the option is read, so a refused option or a bare "--" counts as given too.
    options.given = true;
    if (args[index] == "--") {
      // The "--" itself is used up and does not turn up among the words after rest.
      ++index;
      break;
    }
    // For "--bogus --json" the refusal leaves index at 1, and the scan from there finds "--json".
    // The scan ends at "--" or at the first argument that is no option.
    if (!ReadOne(args, index, options)) {
      // A script that asked for a document gets one, also for a refusal
      // that comes before its --json.
      for (std::size_t i = index; i < args.size() && args[i] != "--" && StartsOption(args[i]); ++i)
        if (args[i] == "--json") options.json = true;
      break;
    }
  }
  // Set after a refusal too, when options may still stand behind it, so error has to be looked at
  // before the words from rest on are used.
  options.rest = index;
  return options;
}

}  // namespace tolvex
