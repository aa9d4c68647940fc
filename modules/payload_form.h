// What an input file is, judged by its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

inline constexpr std::size_t kRecognitionBytes = 64;

enum class PayloadForm {
  kReadyModule,  // bytes 2-4 "-lh": a module made already
  kBitmap,       // "BM"
  kExecutable,   // "MZ"
  kOther,        // option ROMs and everything else: compressed as it is
};

PayloadForm RecognizePayload(std::span<const std::uint8_t> first_bytes);

}  // namespace tolvex
