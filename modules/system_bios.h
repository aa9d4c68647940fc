// The System BIOS module (ID 5000h) as a whole: decoded for an extract, and
// replaced by a new one made of decoded bytes, compressed with -lh5- under
// the old one's header (module ID, ID offset, attribute, level and stored
// name kept byte for byte), in the old one's place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "image/system_bios_place.h"
#include "modules/run_state.h"

namespace tolvex {

struct SystemBiosModule {
  Status status;  // fails when the image has none, or it does not decode soundly
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> module;  // its whole extent as the image holds it
  std::vector<std::uint8_t> data;    // decoded
};

// The System BIOS module of the image, decoded; a damaged one (header sum,
// CRC, size) is refused with the reason.
SystemBiosModule ReadSystemBios(RunContext& run);

struct SystemBiosChange {
  Status status;                  // refused or failed: the image as it was
  SystemBiosPlacement placement;  // where the module, its sum byte and the chain went
  std::uint32_t old_unpacked = 0, new_unpacked = 0;
  std::uint32_t old_packed = 0, new_packed = 0;
  bool same_bytes = false;           // the new module is the old one, byte for byte
  std::vector<std::string> notices;  // for standard error; the run goes on
};

// Replaces the System BIOS with one holding data. A size other than the old
// decoded one is refused unless force. Sets run.image_written when a byte
// changed and moves the run's chain start.
SystemBiosChange ReplaceSystemBios(RunContext& run, std::span<const std::uint8_t> data, bool force);

// Why text cannot be a BIOS ID string (it takes printable ASCII, at least
// one character); empty when it can. The room is the image's to say.
std::string BiosIdProblem(std::string_view text);

// Writes text as the BIOS ID string (at most the present one's length,
// NUL-padded to it) and replaces the System BIOS with the result; present
// gets the string before.
SystemBiosChange SetBiosId(RunContext& run, std::string_view text, std::string& present);

}  // namespace tolvex
