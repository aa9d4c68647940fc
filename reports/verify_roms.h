// The option ROM part of the image check: a VGA, PCI or ISA module whose ROM
// header is not well formed gets a notice for each problem. Notices only:
// factory images carry such ROMs, and their boards boot them.
#pragma once

#include <vector>

#include "image/image_bytes.h"
#include "reports/verify_image.h"

namespace tolvex {

// The notices of one chain module the check has decoded (none for a module
// of no option ROM kind).
void AddRomFindings(ImageBytes& image, const DecodedChainModule& module,
                    std::vector<Finding>& findings);

}  // namespace tolvex
