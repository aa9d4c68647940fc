// A module as bytes in memory, both ways: the one way every layer decodes
// a module (cut out of an image, or a ready-made module file) and makes one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "lzh/codec.h"
#include "lzh/header_io.h"
#include "lzh/lh5_decoder.h"
#include "lzh/module_header.h"
#include "lzh/module_id.h"

namespace tolvex {

// Modules claiming more than this are not decoded (an image is at most a few
// MB; a claim beyond this is damage, not data).
inline constexpr std::uint32_t kMaxDecodedSize = 64u << 20;

enum class HeaderSumVerdict {
  kHolds,
  // An ISA ROM module keeps its address in id_offset, written after the sum
  // was made: the sum holds with id_offset read as 0.
  kHoldsWithoutIdOffset,
  kFails,
};

// The sum of the header that module starts with (H + 2 bytes present).
HeaderSumVerdict HeaderSumOf(std::span<const std::uint8_t> module);

struct DecodedModule {
  // kEnd: the bytes begin with the end mark. A header with a sum that does
  // not hold is read all the same when its fields can be.
  HeaderStatus header_status = HeaderStatus::kShort;
  std::optional<ModuleHeader> header;
  HeaderSumVerdict header_sum = HeaderSumVerdict::kFails;
  // Whether the data decoded; kOk also when its CRC does not match.
  // Meaningless without a header.
  DecodeStatus data_status = DecodeStatus::kUnknownMethod;
  bool too_large = false;          // unpacked size over kMaxDecodedSize: not decoded
  bool packed_past_end = false;    // the bytes end before the packed size does
  std::vector<std::uint8_t> data;  // every byte decoded, whatever the CRC
  std::uint16_t data_crc = 0;      // the CRC of data

  bool Decoded() const {
    return header.has_value() && !too_large && data_status == DecodeStatus::kOk;
  }
  bool CrcHolds() const { return Decoded() && data_crc == header->data_crc; }
};

// Decodes the module that module starts with (its header at byte 0; bytes
// past its packed data are not read). Never fatal, never prints: the
// verdicts are for the caller to act on.
DecodedModule DecodeModule(CodecState& codec, std::span<const std::uint8_t> module);

// The codec's own verdict, for callers that take a module only when it
// decodes: a header that is no module's, a sum that does not hold (not even
// without id_offset), and data that cannot be decoded are fatal ("Header sum error", "Bad table",
// ...); the end mark and an unknown method fail after their notice on standard error ("No module in
// SOURCE", "Unknown method: N"). A CRC mismatch is left to the caller (CrcHolds, CrcErrorText).
Status RequireDecoded(const DecodedModule& decoded, std::string_view source);

// As RequireDecoded, for callers that take the data whatever its CRC: a
// mismatch is a notice on standard error ("CRC error in SOURCE: the
// extracted data is damaged").
Status RequireDecodedData(const DecodedModule& decoded, std::string_view source);

// "CRC error: the header says 1A2B, the data gives 3C4D".
std::string CrcErrorText(std::uint16_t header_crc, std::uint16_t data_crc);

struct EncodeOptions {
  bool stored = false;    // -lh0- (the data as it is) instead of -lh5-
  bool progress = false;  // "Adding NAME ", dots on standard error, the ratio
};

// The module's bytes: header (module ID, stored name cut to 230 bytes, CRC,
// sizes) and packed data, without an end mark.
std::vector<std::uint8_t> EncodeModule(CodecState& codec, std::span<const std::uint8_t> data,
                                       ModuleIdValue id, std::string_view stored_name,
                                       EncodeOptions options = {});

}  // namespace tolvex
