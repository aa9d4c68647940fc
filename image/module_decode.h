// Decoding one module of an image in memory: no work file, no fatal error.
// For the checks and listings that must read every module of an untrusted
// image and go on after a bad one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "lzh/codec.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"

namespace tolvex {

// DecodeModule's result as the checks and listings judge it: the header,
// whether its sum holds, and the data, or in words why the data cannot be used.
struct ModuleVerdict {
  std::optional<ModuleHeader> header;  // nothing when the header does not decode
  bool header_sum_ok = false;
  std::vector<std::uint8_t> data;  // the decoded bytes, when error is empty
  std::string error;               // empty: decoded with its CRC and its unpacked size
};

// The header sum of a module whose bytes start at its size byte. An ISA ROM
// module keeps its address in id_offset, written after the sum was made, so
// for those the sum also holds with id_offset read as 0.
bool HeaderSumHolds(std::span<const std::uint8_t> module);

// Decodes the module whose bytes (its whole extent) are given and judges it.
ModuleVerdict DecodeToVerdict(std::span<const std::uint8_t> module, CodecState& codec);

// The packed data of the module whose bytes start at its size byte: the
// packed_size bytes after its header, as far as the bytes given reach.
std::span<const std::uint8_t> PackedBytes(std::span<const std::uint8_t> module);

// The module's bytes as the image holds them: extent bytes from offset.
std::vector<std::uint8_t> ReadModuleBytes(ImageBytes& image, std::uint32_t offset,
                                          std::uint32_t extent);

}  // namespace tolvex
