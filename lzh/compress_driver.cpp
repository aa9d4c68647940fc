/*
 * Packs one file into a temporary stream and moves it over the archive path once complete. A
 * provisional header reserves room, EncodeStream appends the packed data and fills the shared
 * counters, and the finished header then overwrites the first. CompressToArchive wraps this to
 * attach the input path to a fatal exception passing through.
 */
#include "lzh/compress_driver.h"

#include <cstdio>
#include <string>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "lzh/codec_work.h"
#include "lzh/encode_stream.h"
#include "lzh/file_handle.h"
#include "lzh/header_io.h"
#include "lzh/module_id.h"
#include "lzh/temp_archive.h"

namespace tolvex {
namespace {

long Position(std::FILE* stream) {
  const long at = std::ftell(stream);
  if (at < 0) FatalError("Can't write");
  return at;
}

void MoveTo(std::FILE* stream, long at) { SeekOrStop(stream, at); }

Status Compress(CodecState& codec, const std::string& input_path, const std::string& archive_path,
                bool progress, const std::optional<std::string>& stored_name) {
  CodecWork& work = AcquireWork(codec);
  CodecCounters& c = work.counters;
  TempArchive temp;
  std::FILE* output = temp.stream();
  if (output == nullptr) FatalError("Can't open temporary file");

  ModuleHeader header;  // fresh each call: nothing of an earlier one survives
  header.name = stored_name ? *stored_name : input_path;
  // The cut must precede the 8-bit casts below, which would drop the high bits of a long name's
  // length.
  if (header.name.size() > kMaxStoredName) header.name.resize(kMaxStoredName);
  const ModuleIdValue id = ParseModuleIdString(codec.module_id_string);

  FileHandle input = OpenFile(input_path.c_str(), "rb");
  if (!input) {
    ConsolePrintf(ConsoleStream::kErr, "Can't open %s\n", input_path.c_str());
    return Failure("Can't open " + input_path);
  }
  if (progress) {
    ConsolePrintf("Adding %s ", header.name.c_str());
    ConsoleFlush();  // before the progress dots on standard error
  }

  const long header_at = Position(output);
  header.name_length = static_cast<std::uint8_t>(header.name.size());
  header.header_size = static_cast<std::uint8_t>(kHeaderFixedSize + header.name.size());
  header.method = {'-', 'l', 'h', '5', '-'};
  WriteModuleHeader(output, c, header);  // provisional: only its length counts

  // Always -lh5-, even when the stream is longer than the data.
  c.packed_count = 0;
  c.unpacked_count = 0;
  // The provisional WriteModuleHeader folded header bytes into this field, so it must restart at 0
  // for the data.
  c.running_crc = 0;
  work.io.input = input.get();
  work.io.output = output;
  work.io.progress = progress;
  EncodeStream(work);
  // Copied now because the second WriteModuleHeader folds its own bytes into the same field.
  const std::uint16_t data_crc = c.running_crc;
  input.reset();
  // The input is closed by now, so the pointer kept in work would dangle.
  work.io.input = nullptr;
  work.io.output = nullptr;

  header.packed_size = c.packed_count;
  header.unpacked_size = c.unpacked_count;
  header.id_offset = id.id_offset;
  header.module_id = id.module_id;
  header.attribute = 0x20;
  header.level = 0x01;
  header.data_crc = data_crc;
  header.os_id = 0x20;
  header.extension_size = 0;
  // The name is unchanged since the provisional write, so the second header covers exactly the
  // same bytes.
  MoveTo(output, header_at);
  WriteModuleHeader(output, c, header);
  // The position is now the start of the packed data; without this seek the end mark would
  // overwrite its first byte.
  SeekOrStop(output, 0, SEEK_END);

  if (progress) {
    // The ratio counts tenths of a percent: 423 prints as 42.3%.
    const unsigned ratio = RatioPerMille(header.packed_size, header.unpacked_size);
    ConsolePrintf(" %u.%u%%\n", ratio / 10, ratio % 10);
    ConsoleFlush();
  }

  // ReadHeaderBytes takes a size byte of 0 as kEnd.
  const std::uint8_t end_mark = 0;
  WriteOrStop(&end_mark, 1, output);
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
