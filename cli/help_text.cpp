#include "cli/help_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "cli/complaint.h"
#include "cli/mode_table.h"
#include "image/chain.h"

namespace tolvex {
namespace {

constexpr std::string_view kHelpAbout =
    "\n"
    "Lists, adds, releases and extracts the compressed modules of a BIOS flash\n"
    "image and rewrites its checksums. Options come before the image name and end\n"
    "at the first argument that does not begin with \"-\", or at \"--\"; \"-\" as the\n"
    "IMAGE of a form that only reads it is standard input.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kHelpWords =
    "\n"
    "Option words (after the image name, in any letter case):\n"
    "  /D                    list the modules, the free space and the microcode\n"
    "  /vga FILE             add a VGA ROM (slots 1-6)\n"
    "  /pci FILE             add a PCI ROM (slots A-Z)\n"
    "  /isa FILE [xxxx:0]    add an ISA ROM, at the segment given (slots A-D, 1-4)\n"
    "  /ncr, /aha [FILE]     add a PCI ROM, from its default file when none\n"
    "  /logo, /logo1-7 FILE  add a logo (BMP pictures are converted)\n"
    "  /epa, /epa1-7 FILE    add an EPA logo (BMP pictures are converted)\n"
    "  /cpucode [FILE]       add CPU microcode\n"
    "  /acpi[tbl] [FILE]     add ACPI tables\n"
    "  /vsa, /vrs FILE       add a VSA driver or VRS ROM\n"
    "  /hpm, /hpc [FILE]     add an HPM or HPC ROM\n"
    "  /fnt0-5 FILE          add a font\n"
    "  /oem0-7 FILE          add OEM code\n"
    "  /mib FILE             add a MIB text (plain text is converted)\n"
    "  /xgroup, /ygroup FILE add group code\n"
    "  /groupN FILE          add group ROM N (0-28; first option word only)\n"
    "  /orvflash FILE        add a flash module\n"
    "  /nnoprom, /ros FILE   add an NNOPROM or ROS module\n"
    "  /other xxxx:0 FILE    add a module with the given module ID\n"
    "  /btvga FILE           copy a VGA ROM into the boot block (banked images)\n"
    "  WORD release          remove the module of that kind\n"
    "  WORD extract          decode the module of that kind into a file\n"
    "  /err                  exit status 1 when an option failed\n"
    "\n"
    "Exit status:\n"
    "  0  done; without /err also when an option failed\n"
    "  1  /err and an option failed, a codec error, --verify found a fault,\n"
    "     --extract-all could not decode a module\n"
    "  2  the options before the image could not be read\n"
    "\n"
    "Files: a run changes a hidden copy beside the image, which replaces the image\n"
    "only at the end. In the current directory an add leaves bios.rom (the module\n"
    "it added) and, when it decoded an option ROM there, original.tmp (that ROM);\n"
    "the default programs leave CPUCODE.BIN, ORVANEPA.BIN, ACPITBL.BIN or HPM.BIN.\n"
    "Nothing else is written there; a listing, a release or an extract writes only\n"
    "the file asked for.\n"
    "See tolvex(1) for the JSON document and more.\n";

constexpr std::size_t kHelpColumn = 29;
constexpr std::size_t kWidth = 79;
constexpr std::string_view kUsageIndent = "       ";

// Appends the words of sentence to text, breaking the line before a word
// that would pass the width; a new line starts with indent.
void AppendWrapped(std::string& text, std::string_view sentence, std::string_view indent) {
  std::size_t line_start = text.rfind('\n') + 1;  // npos + 1 is 0
  bool first = true;
  while (!sentence.empty()) {
    const std::size_t blank = sentence.find(' ');
    const std::string_view word = sentence.substr(0, blank);
    sentence = blank == std::string_view::npos ? std::string_view() : sentence.substr(blank + 1);
    if (!first && text.size() - line_start + 1 + word.size() > kWidth) {
      text += '\n';
      line_start = text.size();
      text += indent;
    } else if (!first) {
      text += ' ';
    }
    text += word;
    first = false;
  }
  text += '\n';
}

// "--a, --b and --c".
std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

const LongOptionRow* OptionRow(std::string_view name) {
  for (const LongOptionRow& row : LongOptionTable())
    if (row.name == name) return &row;
  return nullptr;
}

std::string WithValue(const LongOptionRow& row) {
  std::string word = "--" + std::string(row.name);
  if (!row.value_name.empty() && !row.value_name.starts_with("[")) word += " ";
  return word + std::string(row.value_name);
}

// The options every mode but help and version takes: named once, not on
// every usage line.
bool TakenByEveryMode(std::string_view name) {
  for (const ModeRow& mode : ModeTable())
    if (mode.takes != "*" && !ModeTakes(mode, name)) return false;
  return true;
}

// "Usage:" and one line for each mode, from the mode table.
std::string UsageLines() {
  const ModeRow& words = OptionWordsMode();
  std::string text = "Usage: tolvex [OPTIONS] ";
  text += words.operands;
  text += "\n";
  text += kUsageIndent;
  text += "tolvex [OPTIONS] OPTION-WORD [ARGUMENT] ...   (the image: $_last.bin)\n";
  std::string last = "tolvex";
  for (const ModeRow& mode : ModeTable()) {
    if (mode.option.empty()) continue;
    if (mode.takes == "*") {
      last += last == "tolvex" ? " --" : " | --";
      last += mode.option;
      continue;
    }
    std::string line = "tolvex " + WithValue(*OptionRow(mode.option));
    for (const LongOptionRow& row : LongOptionTable()) {
      if (row.name == mode.option || !ModeTakes(mode, row.name) || TakenByEveryMode(row.name))
        continue;
      line += " [";
      line += WithValue(row);
      line += "]";
    }
    line += " ";
    line += mode.operands;
    if (mode.several_images) line += " ...";
    text += kUsageIndent;
    AppendWrapped(text, line, "           ");
  }
  text += kUsageIndent;
  text += last;
  text += "\n\n";
  // What every form takes, and what OPTIONS stands for.
  std::vector<std::string> common, own;
  for (const LongOptionRow& row : LongOptionTable()) {
    const std::string name = "--" + std::string(row.name);
    if (TakenByEveryMode(row.name))
      common.push_back(name);
    else if (ModeTakes(words, row.name))
      own.push_back(name);
  }
  AppendWrapped(text,
                "Every form but the last also takes " + Listed(common) +
                    "; the OPTIONS of the option words are " + Listed(own) +
                    ". Any other option is refused.",
                "");
  return text;
}

// One row of the option list; an option too long for the column has its
// text on the next line, at the column.
std::string OptionLine(const LongOptionRow& row) {
  std::string line = row.letter != 0 ? std::string("  -") + row.letter + ", " : "      ";
  line += WithValue(row);
  if (line.size() + 1 > kHelpColumn)
    line += "\n" + std::string(kHelpColumn, ' ');
  else
    line.append(kHelpColumn - line.size(), ' ');
  return line + std::string(row.help) + "\n";
}

}  // namespace

void PrintHelp() {
  ConsoleWrite(UsageLines());
  ConsoleWrite(kHelpAbout);
  for (const LongOptionRow& row : LongOptionTable()) ConsoleWrite(OptionLine(row));
  ConsoleWrite(kHelpWords);
  ConsoleFlush();
}

void PrintVersion() {
  // TOLVEX_VERSION is joined to its neighbours as adjacent literals, so it must be a macro that
  // expands to a quoted string.
  ConsoleWrite("tolvex " TOLVEX_VERSION
               "\n"
               "License: MIT\n"
               "This is free software: you are free to change and redistribute it. "
               "There is NO WARRANTY.\n");
  ConsoleFlush();
}

void PrintLongOptionError(const LongOptions& options) {
  ComplainOfCommandLine(options.error_word + ": " + options.error);
}

}  // namespace tolvex
