// Decoding the first module of an archive into a file.
#pragma once

#include <string>

#include "base/status.h"
#include "lzh/codec.h"

namespace tolvex {

struct [[nodiscard]] Extraction {
  Status status;          // the module decoded: its data is in the output file
  std::string crc_error;  // not empty: that data does not match the header's CRC
};

// Decodes the first module of archive_path into output_path (created anew).
// Fails, after its notice on standard error, when the archive holds no
// module or the method is not one this decoder knows; output_path is then
// left empty. A CRC mismatch is the caller's to report: the data is written
// and crc_error says why it is damaged. Every other problem is fatal.
Extraction DecodeFirstModule(CodecState& codec, const std::string& archive_path,
                             const std::string& output_path);

// As DecodeFirstModule, for callers that read the data whatever its CRC:
// a mismatch is a notice on standard error naming the archive.
Status ExtractFirstModule(CodecState& codec, const std::string& archive_path,
                          const std::string& output_path);

}  // namespace tolvex
