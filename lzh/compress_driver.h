// Turning a file into a one-module archive.
#pragma once

#include <optional>
#include <string>

#include "base/status.h"
#include "lzh/codec.h"

namespace tolvex {

// Replaces the file archive_path with a one-module archive of the file
// input_path, taking the module ID from codec.module_id_string. stored_name
// is written into the header (input_path when absent). With progress set
// prints "Adding %s " and the ratio line. When the input cannot be opened
// gives a failure (after the "Can't open" notice) and leaves archive_path
// alone; every other problem is fatal, and leaves it alone too.
Status CompressToArchive(CodecState& codec, const std::string& input_path,
                         const std::string& archive_path, bool progress,
                         const std::optional<std::string>& stored_name = std::nullopt);

}  // namespace tolvex
