// `tolvex --verify IMAGE`: the findings, one line each, and a summary line;
// or, with --json, one JSON document.
#pragma once

#include <string>

#include "image/image_file.h"

namespace tolvex {

// The exit status: 0 when nothing is at fault, 1 otherwise.
int RunVerify(const std::string& image_name, bool json);

// The same on an image already read (the fuzz target's lies in memory).
int VerifyReadImage(ImageFile& image, const std::string& image_name, bool json);

}  // namespace tolvex
