/*
 * Prints the program's banner and its usage text through the console layer. The usage text starts
 * with two syntax lines, goes on with two fixed blocks and closes with three examples. Every line
 * that names the program uses one shortened form of its path, worked out once at the start. The
 * order of the calls matters in the middle, where the first block ends on a full console row and
 * the row has to be closed before the second block begins.
 */
#include "cli/usage.h"

#include <string>

#include "base/console.h"

namespace tolvex {
namespace {

// Paths this long are shortened to drive letter and file name so that the
// usage lines keep within the console's width.
constexpr std::size_t kLongProgramPath = 20;

// The last row has no newline because it is 80 characters long. Changing its length breaks the
// pairing with ConsoleEndFullRow in PrintUsage.
constexpr std::string_view kOptionsLines =
    "          InputFile   : System BIOS to be added with Option ROMs\n"
    "          /D          : For display all combined ROMs informations in BIOS\n"
    "          /epa|epa1-7 : Add EPA LOGO BitMap to System BIOS\n"
    "          /logo|logo1-7: Add OEM LOGO BitMap to System BIOS\n"
    "          /oem0-7     : Add special OEM ROM to System BIOS\n"
    "          /err        : Return error code after executed\n"
    "          /btvga      : Add VGA ROM to Boot Rom Block Area.\n"
    // Exactly one console row: the wrap ends the line.
    "          /isa        : Add ISA BIOS ROM to System BIOS.(/isa Filename [xxxx:0])";

constexpr std::string_view kKindLines =
    "          /vga, /logo, /pci, /orvflash, /cpucode, /epa, /acpitbl, /vsa, /hpm\n"
    "          /hpc, /fnt0 - 5, /ros, /nnoprom, /mib, /group\n"
    "\n"
    "          RomFile   : File name of option ROM to add-in\n"
    "          Release   : Release option ROM in current system BIOS\n"
    "          Extract   : Extract option ROM to File in current system BIOS\n"
    "                      <<< Examples >>>\n";

// The program as the usage lines name it.
std::string ProgramText(std::string_view program_path) {
  // Up to 19 characters pass through unchanged. This also returns an empty path here, so front()
  // below has a character to read.
  if (program_path.size() < kLongProgramPath) return std::string(program_path);
  const std::size_t separator = program_path.find_last_of("\\/");
  // A path with no separator counts as a file name as a whole.
  const std::string_view file =
      separator == std::string_view::npos ? program_path : program_path.substr(separator + 1);
  // The 24 characters of C:\UTIL\FLASH\TOLVEX.EXE become C:\...\TOLVEX.EXE, the first character
  // standing for the drive.
  return std::string(1, program_path.front()) + ":\\...\\" + std::string(file);
}

}  // namespace

void PrintBanner() { ConsoleWrite("TOLVEX V2.15  (C) tolvex developers\n"); }

void PrintUsage(std::string_view program_path) {
  const std::string program = ProgramText(program_path);
  ConsoleWrite("Syntax:\n");
  ConsolePrintf("     %s InputFile [/other] [8000:0] [RomFile|Release|Extract]\n", program.c_str());
  ConsolePrintf("     %s InputFile [/D|logo|vga....] [RomFile|Release|Extract]\n", program.c_str());
  ConsoleWrite(kOptionsLines);
  // Must directly follow kOptionsLines, whose text ends without a newline.
  ConsoleEndFullRow();
  ConsoleWrite(kKindLines);
  ConsolePrintf("            %s 2a4ib000.bin /D\n", program.c_str());
  ConsolePrintf("            %s 2a4ib000.bin /VGA filename\n", program.c_str());
  ConsolePrintf("            %s 2a4ib000.bin /VGA filename /ERR\n", program.c_str());
}

}  // namespace tolvex
