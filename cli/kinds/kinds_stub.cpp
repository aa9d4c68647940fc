// Placeholder until the kind table lands.
#include "cli/kinds/kinds.h"

namespace tolvex {
std::uint8_t LookupKind(std::string_view) { return 0; }
const ModuleKind* KindByCode(std::uint8_t) { return nullptr; }
std::string_view GroupModuleIdString(int) { return {}; }
std::string ListingName(std::uint16_t, std::uint16_t) { return "Other(0000:0000)"; }
}  // namespace tolvex
