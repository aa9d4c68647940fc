// The places the checksum pass writes, as one image holds them: for showing
// what a pass changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/layout.h"

namespace tolvex {

struct ChecksumPlace {
  std::string name;  // "checksum byte pair", "checksum word", "checksum block"
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;  // as the image holds them now
};

// The byte pair, then the word or the block the pass writes to (the pair
// alone before a block tagged "IMD$"). Nothing for a layout that is never
// written to.
std::vector<ChecksumPlace> ReadChecksumPlaces(ImageFile& image, const ImageLayout& layout);

// Why the pass must not run on the image as it is: a module of the chain
// lies over a place it writes, or over the block the flag names (a damaged
// chain that ran over the block already, or was moved onto it): the module
// would lose those bytes, or the block would be left wrong. Nothing when
// every place lies outside the chain's modules.
std::optional<std::string> ModuleUnderChecksumPlace(ImageFile& image, const ImageLayout& layout);

}  // namespace tolvex
