// The file name an extract offers by default.
#pragma once

#include <string>
#include <string_view>

namespace tolvex {

// The stored name comes from the image, so only its last path component is
// used, with control bytes made harmless; an empty name, "." and ".." become
// "module.bin".
std::string DefaultExtractName(std::string_view stored_name);

}  // namespace tolvex
