// The places the checksum pass writes: the one rule that the pass's report,
// --rewrite-checksums, --verify and --diff read them by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {

// A stretch of the image the pass writes.
struct ChecksumSpan {
  const char* name = "";  // "checksum byte pair", "checksum word", "checksum block"
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// The byte pair, then the word or the block the pass writes to (the pair
// alone before a block tagged "IMD$"). Nothing for a layout that is never
// written to.
std::vector<ChecksumSpan> ChecksumSpansOf(ImageBytes& image, const ImageLayout& layout);

// The checksum block the layout's flag names, written or not.
ChecksumSpan FlaggedChecksumBlock(const ImageLayout& layout);

// A checksum span with the bytes the image holds there now: for showing
// what a pass changed.
struct ChecksumPlace {
  std::string name;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// The spans of ChecksumSpansOf with their bytes.
std::vector<ChecksumPlace> ReadChecksumPlaces(ImageBytes& image, const ImageLayout& layout);

// Why the pass must not run on the image as it is: a module of the chain
// lies over a place it writes, or over the block the flag names (a damaged
// chain that ran over the block already, or was moved onto it): the module
// would lose those bytes, or the block would be left wrong. Nothing when
// every place lies outside the chain's modules.
std::optional<std::string> ModuleUnderChecksumPlace(ImageBytes& image, const ImageLayout& layout);

}  // namespace tolvex
