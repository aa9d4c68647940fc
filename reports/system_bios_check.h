// The check of the byte after the System BIOS module for --verify.
#pragma once

#include <cstdint>
#include <optional>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "reports/verify_image.h"

namespace tolvex {

// The XGROUP module of the newer boards, whose boot blocks were seen not to
// check the sum byte (and two of whose factory images do not keep it).
inline constexpr std::uint16_t kNewerXgroupModuleId = 0x407F;

// Nothing when the byte after the System BIOS module at bios_at is the
// module's 8-bit sum; otherwise a fault, or a notice on an image whose chain
// holds an XGROUP module of ID 407Fh.
std::optional<Finding> CheckSystemBiosSumByte(ImageBytes& image, const ImageLayout& layout,
                                              std::uint32_t bios_at);

}  // namespace tolvex
