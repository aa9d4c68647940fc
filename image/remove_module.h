#pragma once

#include <cstdint>
#include <optional>

#include "base/status.h"
#include "image/image_bytes.h"

namespace tolvex {

struct [[nodiscard]] Removal {
  Status status;
  // Refused: a module header behind the chain that cannot be moved down
  // (it runs past area_end or the file, or carries the end mark), where the
  // closed-up chain would leave it behind erased bytes, out of every walk.
  std::optional<std::uint32_t> stuck_follower;

  explicit operator bool() const { return status.ok; }
};

// Cuts the module at offset (extent bytes) out of the chain, moves what
// follows down and erases the freed bytes: from the new end of the chain to
// the old one, never a byte beyond. Refused, with nothing changed, when the
// module itself runs past area_end or a follower cannot be moved; fails too
// when a write does (the image is then marked as not to be kept).
Removal RemoveModule(ImageBytes& image, std::uint32_t offset, std::uint32_t extent,
                     std::uint32_t area_end);

}  // namespace tolvex
