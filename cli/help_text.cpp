/*
 * Prints the help, the version and the complaint about long options. PrintHelp joins three pieces
 * in order: a fixed top, one line built from each row of LongOptionTable, and a fixed rest. An
 * option added to that table therefore appears in the help by itself, while the option words, exit
 * statuses and work files are plain text that must be kept in step by hand.
 */
#include "cli/help_text.h"

#include <cstdio>
#include <string>

#include "base/console.h"
#include "cli/complaint.h"
#include "image/chain.h"

namespace tolvex {
namespace {

// Ends with the "Options:" heading because the lines built from the table follow directly.
constexpr std::string_view kHelpTop =
    "Usage: tolvex [OPTIONS] IMAGE OPTION-WORD [ARGUMENT] [OPTION-WORD ...]\n"
    "       tolvex [OPTIONS] OPTION-WORD [ARGUMENT] ...   (the image: $_last.bin)\n"
    "       tolvex [--json | --verify | --list-roms | --extract-all DIR] IMAGE\n"
    "\n"
    "Lists, adds, releases and extracts the compressed modules of a BIOS flash\n"
    "image and rewrites its checksums. Options come before the image name and end\n"
    "at the first argument that does not begin with \"-\", or at \"--\".\n"
    "\n"
    "Options:\n";

// Begins with a line end, which puts a blank line between the last option and this part.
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
    "only at the end. Work files in the current directory (bios.rom, original.tmp,\n"
    "FILE_BUF.BIN, FILE_BUF.STV, FILE_TEM.STV, CPU_FILE.STV, OrvanBmp.bmp,\n"
    "OrvanMIB.doc) are replaced when present and removed when done.\n"
    "See tolvex(1) for the JSON document and more.\n";

// The width to which the option side of a line is padded, so that the help of each row begins
// after 29 characters.
constexpr std::size_t kHelpColumn = 29;

}  // namespace

void PrintHelp() {
  ConsoleWrite(kHelpTop);
  for (const LongOptionRow& row : LongOptionTable()) {
    // Both forms are six characters long, so "--" stands in the same column with or without a
    // letter.
    std::string line = row.letter != 0 ? std::string("  -") + row.letter + ", " : "      ";
    line.append("--");
    line.append(row.name);
    if (!row.value_name.empty()) {
      // A value name that begins with "[" is joined to the option, as in "--name[=VALUE]"; any
      // other is set off by a blank, as in "--name VALUE".
      if (!row.value_name.starts_with("[")) line.append(" ");
      line.append(row.value_name);
    }
    // "  -x, --name" has 12 characters and gets 17 blanks. A line of 29 or more gets one, which
    // also keeps the unsigned subtraction from wrapping to a huge count.
    line.append(line.size() < kHelpColumn ? kHelpColumn - line.size() : 1, ' ');
    line.append(row.help);
    line.append("\n");
    ConsoleWrite(line);
  }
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
