// The names under which the /D listing shows each module ID.
#pragma once

#include <cstdint>
#include <string>

namespace tolvex {

// The 16-column name the listing shows for a module.
std::string ListingName(std::uint16_t module_id, std::uint16_t id_offset);

// The same without the blanks that pad it to its column: for records and
// documents.
std::string TrimmedListingName(std::uint16_t module_id, std::uint16_t id_offset);

}  // namespace tolvex
