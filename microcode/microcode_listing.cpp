#include "microcode/microcode_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/bytes.h"
#include "base/console.h"
#include "base/file_handle.h"
#include "microcode/microcode_blocks.h"
#include "microcode/microcode_update.h"

namespace tolvex {
namespace {

// Update layout: header words that must all be non-zero.
constexpr std::size_t kUpdateHeaderWords[] = {kUpdateHeaderVersionAt, kUpdateRevisionAt,
                                              kUpdateDateAt,          kUpdateCpuidAt,
                                              kUpdateChecksumAt,      kUpdateLoaderRevisionAt};
// Four updates fill a row: separators go to columns 19, 40 and 61, and at 82, past this limit, the
// row ends instead.
constexpr int kLastUpdateSeparator = 62;
// Two bridge records fill a row: a separator at column 40, then 80 ends it.
constexpr int kLastBridgeSeparator = 41;
constexpr int kUpdateStride = 21;
constexpr int kBridgeStride = 40;

}  // namespace

const char* MicrocodePackageName(std::uint8_t package) {
  // Exact values are matched, so a byte with several bits set, such as 12, falls to the default.
  // Names are padded to six characters to keep the columns in line.
  switch (package) {
    case 2:
    case 8:
      return "MOBILE";
    case 4:
      return "SLOT2 ";
    case 16:
      return "PPGA  ";
    default:
      return "SLOT1 ";
  }
}

namespace {

void PrintModuleBlocks(std::span<const std::uint8_t> module_data, int& column) {
  for (const MicrocodeUpdate& block : ListedModuleBlocks(module_data))
    column = PrintMicrocodeBlock(block.bytes, column);
}

}  // namespace

// The 512 words must sum to zero modulo 2^32. A block of zeros would pass that alone, which is why
// the header words must be non-zero too. The caller has to pass 2048 bytes, as the size is not
// checked here.
bool IsUpdateBlock(std::span<const std::uint8_t> block) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kMicrocodeBlockSize; i += 4) sum += LoadLe32(block, i);
  if (sum != 0) return false;
  return std::all_of(std::begin(kUpdateHeaderWords), std::end(kUpdateHeaderWords),
                     [&](std::size_t at) { return LoadLe32(block, at) != 0; });
}

bool IsBridgeBlock(std::span<const std::uint8_t> block) {
  std::uint32_t sum = 0;
  for (std::size_t i = kBridgeSumFirst; i <= kBridgeSumLast; i += 4) sum += LoadLe32(block, i);
  return sum == LoadLe32(block, kBridgeSumAt);
}

int PrintMicrocodeBlock(std::span<const std::uint8_t> block, int column) {
  if (IsUpdateBlock(block)) {
    ConsolePrintf("%s %02X   %04X", MicrocodePackageName(block[kUpdateFlagsAt]),
                  LoadLe32(block, kUpdateRevisionAt) & 0xFFu,
                  LoadLe32(block, kUpdateCpuidAt) & 0xFFFFu);
    ConsoleMoveToColumn(column);
    if (column <= kLastUpdateSeparator) {
      ConsoleWrite("|  ");
      column += kUpdateStride;
    } else {
      ConsoleWrite("\n");
      column = kUpdateFirstColumn;
    }
  }
  if (IsBridgeBlock(block)) {
    ConsolePrintf("%08X %08X      %04X     %04X", LoadLe32(block, kBridgeNorthAt),
                  LoadLe32(block, kBridgeSouthAt), LoadLe16(block, kBridgeUpdateAt),
                  LoadLe16(block, kBridgeCpuidAt));
    ConsoleMoveToColumn(column);
    if (column <= kLastBridgeSeparator) {
      ConsoleWrite("| ");
      column += kBridgeStride;
    } else {
      ConsoleWrite("\n");
      column = kBridgeFirstColumn;
    }
  }
  return column;
}

void ListMicrocode(const BootMicrocodeTable& boot_table,
                   std::span<const std::uint8_t> module_data) {
  const std::span<const std::uint8_t> table(boot_table.bytes);
  ConsoleWrite("\n                          ** Micro Code Information **\n");
  // Needs at least 2048 bytes even when no table was found. Erased flash then fails the bridge
  // check, as 448 words of FFFFFFFFh sum to FFFFFE40h, and gets the update heading.
  const auto first = table.first(kMicrocodeBlockSize);
  int column = kUpdateFirstColumn;
  if (IsBridgeBlock(first)) {
    ConsoleWrite(
        "    Bridge ID                          |     Bridge ID                         \n");
    ConsoleWrite(
        " North    South      Update ID  CPUID  |  North    South      Update ID  CPUID \n");
    ConsoleWrite(std::string(39, '-') + "+" + std::string(40, '-'));
    ConsoleEndFullRow();
    column = kBridgeFirstColumn;
  } else {
    ConsoleWrite(
        "Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID\n");
    ConsoleWrite(std::string(18, '-') + "+" + std::string(20, '-') + "+" + std::string(20, '-') +
                 "+" + std::string(19, '-'));
    ConsoleEndFullRow();
  }
  for (const MicrocodeUpdate& block : BootTableBlocks(boot_table))
    column = PrintMicrocodeBlock(block.bytes, column);
  PrintModuleBlocks(module_data, column);
}

}  // namespace tolvex
