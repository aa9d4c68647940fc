// Two images compared the way a modder reads them: module by module by their
// decoded contents, then the bytes outside every module, each range named by
// what lies there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "lzh/codec.h"
#include "reports/image_identity.h"

namespace tolvex {

enum class PairState { kSame, kChanged, kOnlyInA, kOnlyInB };

// One module as one image holds it.
struct DiffSide {
  std::uint32_t offset = 0;
  std::uint16_t id_offset = 0;
  std::string stored_name;
  std::uint32_t unpacked_size = 0;
  std::uint32_t packed_size = 0;
  bool decodes = false;  // decoded to its unpacked size with its CRC
  std::string sha256;    // of the decoded contents; empty when it does not decode
};

struct ModulePair {
  PairState state = PairState::kSame;
  std::uint16_t module_id = 0;
  std::string listing_name;
  std::optional<DiffSide> a;
  std::optional<DiffSide> b;
  bool same_contents = false;  // both sides: the decoded (or raw) contents agree
  // The contents are the same but the header is not (stored name, ID
  // offset), or a side that does not decode was compared by its bytes.
  std::string note;
};

// Bytes first..last (inclusive), all in one named place, of which
// `differing` differ: differences a few bytes apart make one range (the
// entries of a checksum block, say), not one line each.
struct ByteRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t differing = 0;
  std::string place;
};

// Differences at most this many equal bytes apart join one range.
inline constexpr std::uint32_t kDiffRangeGap = 16;

struct ImageDiff {
  std::uint32_t size_a = 0;
  std::uint32_t size_b = 0;
  ImageIdentity identity_a;  // which BIOS each image is
  ImageIdentity identity_b;
  std::vector<ModulePair> modules;  // in the order of A's chain, then B's extras
  // The bytes outside the modules of either image; only for images of one size.
  std::vector<ByteRange> bytes;
  bool same = true;  // same modules and, for images of one size, same bytes
};

ImageDiff DiffImages(ImageBytes& a, ImageBytes& b, CodecState& codec);

}  // namespace tolvex
