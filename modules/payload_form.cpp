/*
 * Compares a file's first bytes with three fixed marks and returns the form of the first that
 * matches, or kOther.
 */
#include "modules/payload_form.h"

namespace tolvex {
namespace {

bool BytesAre(std::span<const std::uint8_t> bytes, std::size_t at, const char* text,
              std::size_t length) {
  // Bytes that end before the mark does are no match: "-lh" at 2 needs 5 bytes, so a 4-byte file
  // fails here.
  if (bytes.size() < at + length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

}  // namespace

PayloadForm RecognizePayload(std::span<const std::uint8_t> first_bytes) {
  if (BytesAre(first_bytes, 2, "-lh", 3)) return PayloadForm::kReadyModule;
  if (BytesAre(first_bytes, 0, "BM", 2)) return PayloadForm::kBitmap;
  if (BytesAre(first_bytes, 0, "MZ", 2)) return PayloadForm::kExecutable;
  return PayloadForm::kOther;
}

}  // namespace tolvex
