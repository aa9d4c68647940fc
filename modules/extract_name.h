// The file names an extract writes: the one it offers by default, and the
// one that holds data that did not decode sound.
#pragma once

#include <string>
#include <string_view>

namespace tolvex {

// The stored name comes from the image, so only its last path component is
// used, with control bytes made harmless; an empty name, "." and ".." become
// "module.bin".
std::string DefaultExtractName(std::string_view stored_name);

// Where decoded data that does not match its module's CRC is kept, so that
// no file under the name asked for holds it: "NAME.damaged".
std::string DamagedFileName(std::string_view name);

}  // namespace tolvex
