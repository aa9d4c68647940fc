// Decoding the first module of an archive into a file.
#pragma once

#include <string>

#include "base/status.h"
#include "lzh/codec.h"

namespace tolvex {

// Decodes the first module of archive_path into output_path (created anew).
// Gives a failure, after its notice on standard error, when the archive
// holds no module or the method is not one this decoder knows; output_path
// is then left empty. A CRC mismatch is a notice only: the data is written.
// Every other problem is fatal.
Status ExtractFirstModule(CodecState& codec, const std::string& archive_path,
                          const std::string& output_path);

}  // namespace tolvex
