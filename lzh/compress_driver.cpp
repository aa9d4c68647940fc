#include "lzh/compress_driver.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "lzh/file_handle.h"
#include "lzh/module_codec.h"
#include "lzh/module_id.h"
#include "lzh/temp_archive.h"

namespace tolvex {
namespace {

std::vector<std::uint8_t> ReadAll(std::FILE* input) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[32768];
  for (;;) {
    const std::size_t got = ReadOrStop(piece, sizeof piece, input);
    bytes.insert(bytes.end(), piece, piece + got);
    if (got < sizeof piece) return bytes;
  }
}

Status Compress(CodecState& codec, const std::string& input_path, const std::string& archive_path,
                bool progress, const std::optional<std::string>& stored_name) {
  TempArchive temp;
  std::FILE* output = temp.stream();
  if (output == nullptr) FatalError("Can't open temporary file");
  FileHandle input = OpenFile(input_path.c_str(), "rb");
  if (!input) {
    ConsolePrintf(ConsoleStream::kErr, "Can't open %s\n", input_path.c_str());
    return Failure("Can't open " + input_path);
  }
  const std::vector<std::uint8_t> data = ReadAll(input.get());
  input.reset();
  EncodeOptions options;
  options.progress = progress;
  std::vector<std::uint8_t> module =
      EncodeModule(codec, data, ParseModuleIdString(codec.module_id_string),
                   stored_name ? *stored_name : input_path, options);
  module.push_back(0);  // the end mark
  WriteOrStop(module.data(), module.size(), output);
  FlushOrStop(output);
  if (!temp.Close()) FatalError("Can't write");

  // The old archive goes only now, so a failed compression leaves it alone.
  if (Status moved = temp.MoveTo(archive_path); !moved) FatalError(moved.reason);
  return Ok();
}

}  // namespace

Status CompressToArchive(CodecState& codec, const std::string& input_path,
                         const std::string& archive_path, bool progress,
                         const std::optional<std::string>& stored_name) {
  try {
    return Compress(codec, input_path, archive_path, progress, stored_name);
  } catch (FatalException& fatal) {
    fatal.SetSubject("compressing " + input_path);
    throw;
  }
}

}  // namespace tolvex
