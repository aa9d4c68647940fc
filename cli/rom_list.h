// `tolvex --list-roms IMAGE`: one line per option ROM module (slot, module
// ID, device, class, size, checksum state, stored name); with --json, one
// JSON document.
#pragma once

#include <string>

#include "image/listing_records.h"

namespace tolvex {

// The table as printed.
std::string RomListText(const ImageListing& listing);

// The exit status: 0, or 1 when the image cannot be opened.
int RunRomList(const std::string& image_name, bool json);

}  // namespace tolvex
