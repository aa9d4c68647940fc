// Reading and writing module headers and data on streams, keeping the
// counters and the running CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lzh/codec_work.h"
#include "lzh/module_header.h"

namespace tolvex {

// Reads up to count bytes (fewer at end of file), adds the number read to
// unpacked_count and folds the bytes into running_crc.
std::size_t ReadWithCrc(CodecCounters& counters, std::FILE* stream, std::uint8_t* buffer,
                        std::size_t count);

// Writes the bytes ("Unable to write" when fewer go out) and folds them into
// running_crc.
void WriteWithCrc(CodecCounters& counters, std::FILE* stream, const std::uint8_t* buffer,
                  std::size_t count);

enum class HeaderStatus {
  kModule,     // a header was read and checked
  kEnd,        // the end-of-archive mark
  kShort,      // the stream ended inside the header
  kSumError,   // the sum byte does not match
  kMalformed,  // H is too small for its name, the fields lie outside the header
};

// Reads one header without ending the program on failure. Besides the
// level-1 headers the codec writes, it takes level-0 headers (CRC right after
// the name) as other archivers make them.
HeaderStatus ReadHeaderBytes(std::FILE* stream, ModuleHeader& header);

// The message a failed header read ends with.
const char* HeaderStatusMessage(HeaderStatus status);

// Reads a header into header and sets packed_count and unpacked_count from
// it. Gives false at the end-of-archive mark; every failure is fatal.
bool ReadModuleHeader(std::FILE* stream, CodecCounters& counters, ModuleHeader& header);

// Writes header at the stream's position with its data_crc and sum filled in.
void WriteModuleHeader(std::FILE* stream, CodecCounters& counters, const ModuleHeader& header);

}  // namespace tolvex
