// --rewrite-checksums IMAGE: the checksum pass alone, as a changing run ends,
// through the same lock, copy and commit; it says which places changed.
#pragma once

#include <string>

#include "cli/long_options.h"

namespace tolvex {

int RunRewriteChecksums(const std::string& image_name, const LongOptions& options);

}  // namespace tolvex
