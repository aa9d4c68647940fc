// A read-only check of an image: what would make it unsafe to flash
// (faults) and what factory images of the family show and still boot
// (notices). Nothing is written, no work file either.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/chain_walk.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "image/option_rom.h"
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

// A chain module that decodes, as the check hands it to the checks built on
// top while it is at it, so that none of them decodes the module again.
struct DecodedChainModule {
  const ChainLink& link;
  std::span<const std::uint8_t> data;  // the decoded bytes, when the checks asked for them
  const RomFacts& rom;                 // the option ROM facts of the decoded bytes
};

struct ChainModuleChecks {
  // The modules whose decoded bytes the checks read; the others come with
  // their facts alone, which a module met before keeps from its first decode.
  std::function<bool(std::uint16_t module_id)> wants_bytes;
  std::function<void(const DecodedChainModule&)> check;
};

// The checks of the layout, the modules, the checksum places and the
// boot-block VGA ROM, in that order; each chain module that decodes goes to
// more.check, in chain order.
std::vector<Finding> VerifyImage(ImageBytes& image, const ImageLayout& layout, CodecState& codec,
                                 const ChainModuleChecks& more = {});

}  // namespace tolvex
