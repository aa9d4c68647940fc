// The microcode module (the /cpucode kind) of the image: found and decoded in
// memory, and put back, rebuilt, through the path every add takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "modules/run_state.h"

namespace tolvex {

// The stored name of a microcode module this tool creates.
inline constexpr char kMicrocodeStoredName[] = "CPUCODE.BIN";

struct MicrocodeModule {
  bool present = false;
  unsigned count = 0;  // microcode modules in the chain; the first is read
  std::uint32_t offset = 0;
  std::string stored_name;
  std::vector<std::uint8_t> data;  // decoded
  std::string problem;             // not empty: present but not usable
};

// The first microcode module of the chain, decoded; its problem says why
// when it cannot be read (runs past the area, unknown method, damaged data).
MicrocodeModule ReadMicrocodeModule(RunContext& run);

// Replaces the microcode module of the image with one holding data: the data
// is compressed with the project's encoder and inserted as a /cpucode add
// inserts (every old microcode module removed, the space checked, the new
// module appended), all or nothing. An image without one gets one. The
// insertion prints its own failures (the space message) before the reason.
Status PutMicrocodeModule(RunContext& run, const std::vector<std::uint8_t>& data,
                          const std::string& stored_name);

// Takes every microcode module out of the chain; all or nothing.
Status DropMicrocodeModules(RunContext& run);

}  // namespace tolvex
