// Plain text to the MibDocument files the BIOS reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/status.h"

namespace tolvex {

// Lines a MibDocument can list: its line table fills a 32 KB work area.
inline constexpr std::size_t kMibMaxLines = 16384;

// The document of a text. A text of more lines than the line table holds is
// refused (document is then left as it was).
Status ConvertText(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& document);

}  // namespace tolvex
