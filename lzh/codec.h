// The codec's entry points: one-module archives in the current directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

struct CodecWork;  // encoder and decoder memory, kept for the whole run

struct CodecState {
  std::string archive_name = "bios.rom";    // archive read by extraction, written by compression
  std::string module_id_string = "7000:0";  // ID of the next compression, "xxxx:y"
  std::shared_ptr<CodecWork> work;          // owned by the codec; callers leave it alone
};

// Prints "%s\n" to standard output and exits with status 1. The exit
// clean-up removes a temporary archive that is still there.
[[noreturn]] void FatalError(std::string_view message);

// Replaces the file named codec.archive_name with a one-module archive of the
// file input_path. stored_name is written into the header (input_path when
// absent). With progress set prints "Adding %s " and the ratio line. When the
// input cannot be opened, input_path is emptied and nothing else changes.
void CompressToArchive(CodecState& codec, std::string& input_path, bool progress,
                       const std::optional<std::string>& stored_name = std::nullopt);

// Decodes the first module of codec.archive_name into "original.tmp".
// Gives false (after the "Unknown method" notice) when the method is not one
// this decoder knows; every other failure is fatal.
bool ExtractFirstModule(CodecState& codec);

struct ModuleIdValue {
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
};
ModuleIdValue ParseModuleIdString(std::string_view text);

// Packed size in tenths of a percent of the unpacked size, rounded.
std::uint16_t RatioPerMille(std::uint32_t packed, std::uint32_t unpacked);

}  // namespace tolvex
