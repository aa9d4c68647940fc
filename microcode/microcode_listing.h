// The microcode table at the end of the /D listing: the updates of the boot
// block's table, then those of the decoded microcode module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

inline constexpr std::size_t kMicrocodeBlockSize = 2048;
inline constexpr int kUpdateFirstColumn = 19;
inline constexpr int kBridgeFirstColumn = 40;

// The six-character package name of an update's processor flags byte.
const char* MicrocodePackageName(std::uint8_t package);

bool IsUpdateBlock(std::span<const std::uint8_t> block);  // 2048 bytes
bool IsBridgeBlock(std::span<const std::uint8_t> block);  // 2048 bytes

// Prints the entries of one 2048-byte block at the cursor; gives the column
// of the next separator.
int PrintMicrocodeBlock(std::span<const std::uint8_t> block, int column);

struct BootMicrocodeTable;

// Prints the whole table: the boot block's, then those of the decoded
// microcode module (empty when there is none).
void ListMicrocode(const BootMicrocodeTable& boot_table, std::span<const std::uint8_t> module_data);

}  // namespace tolvex
