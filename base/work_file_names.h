// The fixed names of the files an add leaves in the current directory for
// the user: the module it added, the ROM it decoded, the default programs'
// load images. The run never reads them back. One list for every layer.
#pragma once

#include <array>
#include <string_view>

namespace tolvex {

inline constexpr std::string_view kArchiveFile = "bios.rom";
inline constexpr std::string_view kDecodedFile = "original.tmp";

// What the default programs' load images are extracted into.
inline constexpr std::string_view kCpuCodeOutput = "CPUCODE.BIN";
inline constexpr std::string_view kEpaOutput = "ORVANEPA.BIN";
inline constexpr std::string_view kAcpiTableOutput = "ACPITBL.BIN";
inline constexpr std::string_view kHpcOutput = "HPM.BIN";

// Every file that an option may leave, the default programs' outputs
// included.
inline constexpr std::array<std::string_view, 6> kWorkFiles = {
    kArchiveFile, kDecodedFile, kCpuCodeOutput, kEpaOutput, kAcpiTableOutput, kHpcOutput};

}  // namespace tolvex
