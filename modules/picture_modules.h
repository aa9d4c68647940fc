// The image's own picture modules (the logo and EPA kinds), decoded, so that
// a new logo can take their signature, number of colours and form.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/convert/logo_form.h"
#include "modules/run_state.h"

namespace tolvex {

enum class PictureFamily { kNone, kLogo, kEpa };

// "/logo", "/logo1" to "/logo7" (4000h, 4011h, 4020h-4025h) and "/epa",
// "/epa1" to "/epa7" (4002h, 4010h, 401Ah-401Fh).
PictureFamily FamilyOfModuleId(std::uint16_t module_id);

struct PictureModule {
  std::uint16_t module_id = 0;
  PictureShape shape;
  std::vector<std::uint8_t> emblem;  // the cell form's last bytes (kEmblemBytes)
};

// Every picture module of the chain that decodes cleanly (known method,
// right CRC) to one of the picture forms, in chain order. Decoding happens
// in memory: nothing is written, and a damaged module is just left out.
std::vector<PictureModule> ReadPictureModules(RunContext& run);

}  // namespace tolvex
