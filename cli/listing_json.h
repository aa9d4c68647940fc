// The listing as one JSON document (the schema is in the manual page).
#pragma once

#include "cli/json_document.h"
#include "reports/listing_records.h"

namespace tolvex {

Json ModuleJson(const ModuleRecord& module);
// A VGA, PCI or ISA module's ROM facts; null when it has none.
Json RomJson(const ModuleRecord& module);
Json ListingJson(const ImageListing& listing);
// {"id", "date", "system_bios_size"}: which BIOS it is, null where the image
// has none.
Json BiosJson(const ImageIdentity& identity);

}  // namespace tolvex
