// A read-only check of an image: what would make it unsafe to flash
// (faults) and what factory images of the family show and still boot
// (notices). Nothing is written, no work file either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

enum class Severity { kFault, kNotice };

struct Finding {
  Severity severity = Severity::kFault;
  std::string check;                    // "layout", "header_sum", "decode", ...
  std::optional<std::uint32_t> offset;  // where, when it has a place
  std::string message;                  // one line, without line end
  // A byte the check read and the one it expected there (the System BIOS
  // sum byte), when it compares bytes.
  std::optional<std::uint8_t> stored = std::nullopt;
  std::optional<std::uint8_t> computed = std::nullopt;
};

// The checks of the layout, the modules, the checksum places and the
// boot-block VGA ROM, in that order.
std::vector<Finding> VerifyImage(ImageFile& image, const ImageLayout& layout, CodecState& codec);

// Where the chain ends and what is in it, for checks built on top.
struct ChainPlace {
  std::uint32_t offset = 0;
  std::uint32_t extent = 0;
  std::uint16_t module_id = 0;
};
std::vector<ChainPlace> WalkChainModules(ImageFile& image, const ImageLayout& layout);

}  // namespace tolvex
