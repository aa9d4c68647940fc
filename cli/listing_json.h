// The listing as one JSON document (the schema is in the manual page).
#pragma once

#include <nlohmann/json.hpp>

#include "image/listing_records.h"

namespace tolvex {

using Json = nlohmann::ordered_json;

Json ModuleJson(const ModuleRecord& module);
// A VGA, PCI or ISA module's ROM facts; null when it has none.
Json RomJson(const ModuleRecord& module);
Json ListingJson(const ImageListing& listing);

// The document as printed: two-space indents, one line end at the end.
std::string JsonDocumentText(const Json& document);

}  // namespace tolvex
