// Checks a file that the user hands over as a finished module, before any
// module of the image is removed for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tolvex {

// Why the file cannot be inserted as a module, or nothing when it can: the
// header sum holds, H covers the stored name, the method is "-lh0-" or
// "-lh5-", the whole extent is in the file and, when required_id is given,
// the module ID is that one.
std::optional<std::string> ReadyMadeModuleProblem(std::FILE* file,
                                                  std::optional<std::uint16_t> required_id);

}  // namespace tolvex
