/*
 * Ties the codec to files: one function compresses a prepared file into kArchiveFile, the other
 * unpacks a module to kDecodedFile and reads back its beginning.
 */
#include "modules/payload_archive.h"

#include "base/work_file_names.h"
#include "lzh/compress_driver.h"
#include "lzh/extract.h"
#include "modules/file_bytes.h"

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
  if (!ExtractFirstModule(run.codec, module_path, std::string(kDecodedFile))) return {};
  // max limits only what is read back here; the extraction above is not told about it.
  return ReadFilePrefix(std::string(kDecodedFile), max);
}

}  // namespace tolvex
