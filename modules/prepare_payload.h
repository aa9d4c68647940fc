// An add's module: the file given on the command line, or the default file
// of its kind, turned into one module for the insertion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/run_state.h"

namespace tolvex {

inline constexpr std::size_t kRomViewMax = 32768;

struct Payload {
  // One module from byte 0 (for /btvga the ROM itself); none: no module.
  std::optional<std::vector<std::uint8_t>> module;
  std::string module_source_name;           // for messages
  std::vector<std::uint8_t> rom_view;       // VGA, PCI, ISA: up to 32 KB of the ROM
  std::uint16_t pci_data_offset = 0;        // word at ROM offset 0x18
  std::uint32_t boot_block_rom_length = 0;  // /btvga: ROM byte 2 x 512
};

struct PrepareResult {
  LoopStep step = LoopStep::kGoOn;
  Payload payload;
};

// Finds, converts or compresses the option's file into the payload; the
// step says whether the option loop goes on.
PrepareResult PreparePayload(OptionState& option, RunContext& run);

}  // namespace tolvex
