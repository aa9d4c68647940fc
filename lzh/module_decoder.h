// Decoding one module's data, whatever its method, without ending the
// program: the outcome is a status for the caller to act on. Callers outside
// the codec use lzh/module_codec.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lzh/codec_work.h"
#include "lzh/lh5_decoder.h"
#include "lzh/module_header.h"

namespace tolvex {

// Takes each decoded chunk; gives false when it could not keep it all.
using ChunkWriter = bool (*)(void* context, const std::uint8_t* bytes, std::size_t count);

// True for "-lh0-", "-lh4-" and "-lh5-".
bool KnownMethod(const ModuleHeader& header);

// Decodes the data of header from packed (the bytes after the header; those
// past its packed size are not read), passing it on in chunks of up to 8192
// bytes. running_crc covers the bytes passed on; unpacked_count counts down
// what is still to come.
DecodeStatus DecodeModuleData(CodecWork& work, std::span<const std::uint8_t> packed,
                              const ModuleHeader& header, ChunkWriter write, void* context);

}  // namespace tolvex
