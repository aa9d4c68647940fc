// Plain text to the MibDocument files the BIOS reads.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"

namespace tolvex {

// Lines a MibDocument can list: its line table fills a 32 KB work area.
inline constexpr std::size_t kMibMaxLines = 16384;

// A text of more lines than the line table holds is refused (the document
// is then not written).
Status ConvertText(const std::string& text_path, const std::string& document_path);

}  // namespace tolvex
