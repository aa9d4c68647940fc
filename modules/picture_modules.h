// The image's own picture modules (the logo and EPA kinds), decoded, so that
// a new logo can take their signature, number of colours and form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "modules/convert/logo_form.h"
#include "modules/convert/tagged_bmp.h"
#include "modules/run_state.h"

namespace tolvex {

enum class PictureFamily { kNone, kLogo, kEpa };

// "/logo", "/logo1" to "/logo7" (4000h, 4011h, 4020h-4025h) and "/epa",
// "/epa1" to "/epa7" (4002h, 4010h, 401Ah-401Fh).
PictureFamily FamilyOfModuleId(std::uint16_t module_id);

struct PictureModule {
  std::uint16_t module_id = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;            // decoded bytes
  PictureShape shape;                // kUnknown: decoded, but no picture form tolvex knows
  bool option_rom = false;           // an unknown form that begins 55 AA
  bool logo_signature = false;       // an unknown form with a LogoBitmap's signature (damaged)
  std::vector<std::uint8_t> emblem;  // the cell form's last bytes (kEmblemBytes)
  std::optional<TaggedBmpLayout> bmp_layout;
};

// Every module of a picture kind's ID in the chain that decodes cleanly
// (known method, right CRC), in chain order, with its form. Decoding happens
// in memory: nothing is written, and a damaged module is just left out.
std::vector<PictureModule> ReadPictureModules(RunContext& run);

// Whether a new picture can be written in the form of this module.
bool IsDrawableForm(PictureForm form);

}  // namespace tolvex
