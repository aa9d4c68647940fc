// The picture part of the image check: every logo and EPA module is named
// with its form, size and colours, and should be a well-formed logo of a form
// tolvex knows.
#pragma once

#include <cstdint>
#include <optional>

#include "image/image_bytes.h"
#include "modules/picture_facts.h"
#include "reports/verify_image.h"

namespace tolvex {

// Whether the check reads the decoded bytes of a module of that ID.
bool IsPictureModuleId(std::uint16_t module_id);

struct PictureFinding {
  Finding finding;
  PictureFacts facts;
};

// The finding of one chain module the check has decoded with its bytes
// (nothing for a module of no picture kind). A picture of a known form is a
// notice naming its facts; one that claims the bitmap form (its signature)
// but does not fit it is a fault; one of no form tolvex knows is a notice
// (factory images carry some that boot).
std::optional<PictureFinding> CheckPictureModule(ImageBytes& image,
                                                 const DecodedChainModule& module);

}  // namespace tolvex
