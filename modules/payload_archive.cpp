#include "modules/payload_archive.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/work_file_names.h"
#include "lzh/compress_driver.h"
#include "lzh/module_codec.h"
#include "modules/file_bytes.h"
#include "modules/left_files.h"

namespace tolvex {

Status CompressIntoArchive(RunContext& run, const std::string& path,
                           const std::optional<std::string>& stored_name) {
  const auto size = FileSizeOf(path);
  if (!size) return Failure(path + " does not exist");
  if (*size == 0) return Failure(path + " is empty");
  return CompressToArchive(run.codec, path, std::string(kArchiveFile), !run.quiet, stored_name);
}

std::vector<std::uint8_t> DecodeModuleFile(RunContext& run, const std::string& module_path,
                                           std::size_t max) {
  const DecodedModule decoded = WithFatalSubject("decoding " + module_path, [&] {
    DecodedModule d = DecodeModule(run.codec, ReadWholeFile(module_path));
    if (!RequireDecodedData(d, module_path)) d.data.clear();
    return d;
  });
  // The decoded ROM stays for the user as original.tmp.
  LeaveFile(run, std::string(kDecodedFile), decoded.data);
  return std::vector<std::uint8_t>(
      decoded.data.begin(),
      decoded.data.begin() + static_cast<std::ptrdiff_t>(std::min(max, decoded.data.size())));
}

}  // namespace tolvex
