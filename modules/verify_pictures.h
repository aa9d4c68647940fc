// The picture part of the image check: every logo and EPA module should be a
// well-formed logo of a form tolvex knows.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_file.h"
#include "reports/verify_image.h"

namespace tolvex {

// Whether the check reads the decoded bytes of a module of that ID.
bool IsPictureModuleId(std::uint16_t module_id);

// The findings of one chain module the check has decoded with its bytes. A
// picture that claims the bitmap form (its signature) but does not fit it is
// a fault; a picture of no form tolvex knows is a notice (factory images
// carry some that boot).
void AddPictureFindings(ImageFile& image, const DecodedChainModule& module,
                        std::vector<Finding>& findings);

}  // namespace tolvex
