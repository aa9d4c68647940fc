// The -lh5- decompressor: block headers, symbols and match copies into the
// 8192-byte window.
#pragma once

#include <cstdint>
#include <span>

#include "lzh/codec_work.h"

namespace tolvex {

enum class DecodeStatus {
  kOk,
  kBadTable,       // code lengths that do not form a usable code
  kTruncated,      // the stream needs bits past its packed size
  kShortData,      // stored data ends before the module's size
  kWriteFailed,    // the output took fewer bytes than given
  kUnknownMethod,  // not a method this decoder knows
};

// The fatal message of a failed decode.
const char* DecodeStatusMessage(DecodeStatus status);

// Primes the bit input over the packed bytes (the module's data, nothing after).
void StartDecoder(CodecWork& work, std::span<const std::uint8_t> packed);

// Decodes the next n bytes (at most 8192); DecodedChunk then gives them.
DecodeStatus DecodeChunk(CodecWork& work, unsigned n);
const std::uint8_t* DecodedChunk(const CodecWork& work);

}  // namespace tolvex
