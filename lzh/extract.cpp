/*
 * Decodes an archive's first module into a new file and compares the CRC of the result with the
 * header's. Extract does the work on the codec's shared counters, DecodeFirstModule adds the
 * archive path to fatal exceptions, and ExtractFirstModule turns a CRC mismatch into a console
 * notice.
 */
#include "lzh/extract.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "lzh/codec_work.h"
#include "lzh/file_handle.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"

namespace tolvex {
namespace {

// A failed write is handled inside WriteOrStop, so the decoder is never told to stop by a false
// result.
bool WriteChunk(void* context, const std::uint8_t* bytes, std::size_t count) {
  WriteOrStop(bytes, count, static_cast<std::FILE*>(context));
  return true;
}

Extraction Extract(CodecState& codec, const std::string& archive_path,
                   const std::string& output_path) {
  CodecWork& work = AcquireWork(codec);
  FileHandle archive = OpenFile(archive_path.c_str(), "rb");
  if (!archive) FatalError("Can't open " + archive_path);
  ModuleHeader header;
  // Read before the output is created, so a damaged header ends the run without touching
  // output_path.
  const bool found = ReadModuleHeader(archive.get(), work.counters, header);
  NewStream made = CreateStream(output_path);
  if (!made.stream) FatalError(made.status.reason);
  FileHandle output = std::move(made.stream);
  // Tested only after the output exists, which is why an archive without a module still leaves an
  // empty file.
  if (!found) {
    ConsolePrintf(ConsoleStream::kErr, "No module in %s\n", archive_path.c_str());
    return {Failure("No module in " + archive_path), {}};
  }
  const DecodeStatus status =
      DecodeModuleData(work, archive.get(), header, WriteChunk, output.get());
  if (status == DecodeStatus::kUnknownMethod) {
    // The character's code is reported, not the digit: a '7' here prints as 55.
    const unsigned method = static_cast<unsigned char>(header.method[3]);
    ConsolePrintf(ConsoleStream::kErr, "Unknown method: %u\n", method);
    return {Failure("Unknown method: " + std::to_string(method)), {}};
  }
  if (status != DecodeStatus::kOk) FatalError(DecodeStatusMessage(status));
  // Forces buffered bytes out now, so a late write error is caught before success is returned.
  FlushOrStop(output.get());
  if (work.counters.running_crc != header.data_crc)
    return {Ok(), CrcErrorText(header.data_crc, work.counters.running_crc)};
  return {Ok(), {}};
}

}  // namespace

Extraction DecodeFirstModule(CodecState& codec, const std::string& archive_path,
                             const std::string& output_path) {
  try {
    return Extract(codec, archive_path, output_path);
  } catch (FatalException& fatal) {
    // Caught by reference and rethrown with a bare throw, so the same exception object carries the
    // subject onward.
    fatal.SetSubject("decoding " + archive_path);
    throw;
  }
}

Status ExtractFirstModule(CodecState& codec, const std::string& archive_path,
                          const std::string& output_path) {
  Extraction extraction = DecodeFirstModule(codec, archive_path, output_path);
  // A mismatch does not change the status, which stays Ok.
  if (!extraction.crc_error.empty())
    ConsolePrintf(ConsoleStream::kErr, "CRC error in %s: the extracted data is damaged\n",
                  archive_path.c_str());
  return std::move(extraction.status);
}

}  // namespace tolvex
