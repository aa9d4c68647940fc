// `tolvex --list-roms IMAGE`: one line per option ROM module (slot, module
// ID, device, class, size, checksum state, stored name); with --json, one
// JSON document.
#pragma once

#include <string>

#include "cli/batch_run.h"
#include "reports/listing_records.h"

namespace tolvex {

// The table as printed.
std::string RomListText(const ImageListing& listing);

// The list of an image already read: its document or its text.
ImageReport RomListReport(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
