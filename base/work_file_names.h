// The fixed names of the work files, in the current directory: what the
// codec, the listing and the module operations write, and what the default
// programs' load images are extracted into. One list for every layer.
#pragma once

#include <array>
#include <string_view>

namespace tolvex {

inline constexpr std::string_view kArchiveFile = "bios.rom";
inline constexpr std::string_view kDecodedFile = "original.tmp";
inline constexpr std::string_view kStrippedFile = "FILE_TEM.STV";
inline constexpr std::string_view kBitmapWorkFile = "OrvanBmp.bmp";
inline constexpr std::string_view kTextWorkFile = "OrvanMIB.doc";
// A picture of another kind, or one fitted or given new colours, as the
// palette BMP the logo conversion takes.
inline constexpr std::string_view kPictureWorkFile = "OrvanPic.bmp";

// What the default programs' load images are extracted into.
inline constexpr std::string_view kCpuCodeOutput = "CPUCODE.BIN";
inline constexpr std::string_view kEpaOutput = "ORVANEPA.BIN";
inline constexpr std::string_view kAcpiTableOutput = "ACPITBL.BIN";
inline constexpr std::string_view kHpcOutput = "HPM.BIN";

// Every work file that an option may create, replace or delete, the default
// programs' outputs included.
inline constexpr std::array<std::string_view, 10> kWorkFiles = {
    kArchiveFile,     kDecodedFile,   kStrippedFile, kBitmapWorkFile,  kTextWorkFile,
    kPictureWorkFile, kCpuCodeOutput, kEpaOutput,    kAcpiTableOutput, kHpcOutput};

}  // namespace tolvex
