// What the image's own code says its board can draw: the System BIOS and the
// XGROUP modules, decoded, searched for the call that sets a VESA graphics
// mode. A 256-colour full-screen logo is drawn only by a BIOS that sets one;
// a board without it draws stripes in its place.
#pragma once

#include <cstdint>
#include <span>

#include "modules/run_state.h"

namespace tolvex {

// mov ax,4F02h: the VESA call that sets a graphics mode.
inline constexpr std::uint8_t kSetVesaModeCall[] = {0xB8, 0x02, 0x4F};

// The XGROUP modules (the newer ID and the older generation's).
inline constexpr std::uint16_t kXgroupIds[] = {0x407F, 0x4100};

struct BoardCode {
  bool read = false;            // the System BIOS decoded cleanly
  bool sets_vesa_mode = false;  // the System BIOS or an XGROUP module holds the call
};

bool HoldsVesaModeCall(std::span<const std::uint8_t> code);

BoardCode ReadBoardCode(RunContext& run);

}  // namespace tolvex
