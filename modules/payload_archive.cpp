#include "modules/payload_archive.h"

#include "modules/file_bytes.h"
#include "modules/work_files.h"

namespace tolvex {

bool CompressIntoArchive(RunContext& run, const std::string& path,
                         const std::optional<std::string>& stored_name) {
  const auto size = FileSizeOf(path);
  if (!size || *size == 0) return false;
  std::string input = path;  // the codec empties it when it cannot open the file
  run.codec.archive_name = std::string(kArchiveFile);
  CompressToArchive(run.codec, input, true, stored_name);
  return !input.empty();
}

std::vector<std::uint8_t> DecodeModuleFile(RunContext& run, const std::string& module_path,
                                           std::size_t max) {
  run.codec.archive_name = module_path;
  const bool decoded = ExtractFirstModule(run.codec);
  run.codec.archive_name = std::string(kArchiveFile);
  if (!decoded) return {};
  return ReadFilePrefix(std::string(kDecodedFile), max);
}

}  // namespace tolvex
