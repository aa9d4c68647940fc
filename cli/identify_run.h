// `tolvex --identify IMAGE...`: which BIOS each image is, one line each:
// the BIOS ID string, the date, the System BIOS size and the file name,
// tab-separated ("-" where the image has none); with --json one document
// each.
#pragma once

#include <string>

#include "cli/batch_run.h"
#include "image/image_bytes.h"

namespace tolvex {

// Status 0 when the image's System BIOS was found and decodes, 1 otherwise
// (the document's "problem" says why).
ImageReport IdentifyReport(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
