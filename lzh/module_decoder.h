// Decoding one module's data, whatever its method, without ending the
// program: the outcome is a status for the caller to act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lzh/codec_work.h"
#include "lzh/lh5_decoder.h"
#include "lzh/module_header.h"

namespace tolvex {

// Takes each decoded chunk; gives false when it could not keep it all.
using ChunkWriter = bool (*)(void* context, const std::uint8_t* bytes, std::size_t count);

// "CRC error: the header says 1A2B, the data gives 3C4D": decoded data that
// does not match the CRC its header carries.
std::string CrcErrorText(std::uint16_t header_crc, std::uint16_t data_crc);

// True for "-lh0-", "-lh4-" and "-lh5-".
bool KnownMethod(const ModuleHeader& header);

// Decodes the data of header, which archive holds at its position, passing
// it on in chunks of up to 8192 bytes. running_crc covers the bytes passed
// on; unpacked_count counts down what is still to come.
DecodeStatus DecodeModuleData(CodecWork& work, std::FILE* archive, const ModuleHeader& header,
                              ChunkWriter write, void* context);

}  // namespace tolvex
