// What the board will do with a new logo, as far as the image tells: a
// 256-colour full-screen logo needs a BIOS that sets a VESA mode, and a board
// whose image holds no logo of the family may show none.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "modules/run_state.h"

namespace tolvex {

// A 256-colour full-screen logo for an image whose code never sets a VESA
// graphics mode: refused (reported and counted) unless --force. True when
// refused.
bool RefuseLogoTheBoardCannotDraw(const OptionState& option, RunContext& run,
                                  const std::string& shown_name, unsigned bits_per_pixel);

// The same for a finished logo module the user hands over, whose colours
// its decoded picture tells. True when refused.
bool RefuseReadyMadeLogoTheBoardCannotDraw(const OptionState& option, RunContext& run,
                                           const std::string& shown_name,
                                           std::span<const std::uint8_t> module);

// The notice for a picture added to an image that held no module of its
// family at all.
void NoticeFirstOfItsFamily(const OptionState& option, RunContext& run,
                            const std::string& shown_name);

// The notices above are kept until the add ends: said when it went through,
// dropped when it failed (no room, say), since the board then keeps what it
// had.
void SayBoardNotices(RunContext& run, bool added);

}  // namespace tolvex
