// `tolvex --verify IMAGE`: the findings, one line each, and a summary line;
// or, with --json, one JSON document.
#pragma once

#include <string>

#include "cli/batch_run.h"
#include "image/image_bytes.h"

namespace tolvex {

// The check of an image already read: its document or its text; the status
// 0 when nothing is at fault, 1 otherwise.
ImageReport VerifyReport(ImageBytes& image, const std::string& image_name, bool json);

// The same, printed (the fuzz target's image lies in memory).
int VerifyReadImage(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
