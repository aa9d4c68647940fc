/*
 * Reads a whole archive into memory, decodes its first module and writes the data to a new file.
 * Decoding is over before the output is created, and the result separates a module that was not
 * decoded from one whose data fails its CRC. One entry point hands both to its caller; the other
 * turns the CRC text into a notice and returns the status alone.
 */
#include "lzh/extract.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "lzh/file_handle.h"
#include "lzh/module_codec.h"

namespace tolvex {
namespace {

std::vector<std::uint8_t> ReadAll(std::FILE* input) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[32768];
  for (;;) {
    const std::size_t got = ReadOrStop(piece, sizeof piece, input);
    bytes.insert(bytes.end(), piece, piece + got);
    // A short read marks the end, so 65536 bytes take three reads, the last of them giving 0.
    if (got < sizeof piece) return bytes;
  }
}

Extraction Extract(CodecState& codec, const std::string& archive_path,
                   const std::string& output_path) {
  FileHandle archive = OpenFile(archive_path.c_str(), "rb");
  if (!archive) FatalError("Can't open " + archive_path);
  const DecodedModule decoded = DecodeModule(codec, ReadAll(archive.get()));
  // A header that is no module's stops before the output is made.
  if (!decoded.header && decoded.header_status != HeaderStatus::kEnd)
    (void)RequireDecoded(decoded, archive_path);
  NewStream made = CreateStream(output_path);
  if (!made.stream) FatalError(made.status.reason);
  FileHandle output = std::move(made.stream);
  if (Status taken = RequireDecoded(decoded, archive_path); !taken) return {std::move(taken), {}};
  WriteOrStop(decoded.data.data(), decoded.data.size(), output.get());
  // Flushed here because the handle's closer ignores what fclose returns, so a late write failure
  // would otherwise go unnoticed.
  FlushOrStop(output.get());
  if (!decoded.CrcHolds()) return {Ok(), CrcErrorText(decoded.header->data_crc, decoded.data_crc)};
  return {Ok(), {}};
}

}  // namespace

Extraction DecodeFirstModule(CodecState& codec, const std::string& archive_path,
                             const std::string& output_path) {
  try {
    return Extract(codec, archive_path, output_path);
  } catch (FatalException& fatal) {
    // Caught by reference and rethrown with a bare throw, so the same exception goes on with its
    // subject set.
    fatal.SetSubject("decoding " + archive_path);
    throw;
  }
}

Status ExtractFirstModule(CodecState& codec, const std::string& archive_path,
                          const std::string& output_path) {
  Extraction extraction = DecodeFirstModule(codec, archive_path, output_path);
  if (!extraction.crc_error.empty())
    ConsolePrintf(ConsoleStream::kErr, "CRC error in %s: the extracted data is damaged\n",
                  archive_path.c_str());
  return std::move(extraction.status);
}

}  // namespace tolvex
