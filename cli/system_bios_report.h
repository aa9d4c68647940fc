// What the System BIOS modes say: the lines of a replacement (where the
// module, its sum byte and the chain went) and their JSON documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/json_document.h"
#include "modules/system_bios.h"

namespace tolvex {

// The lines of a placed replacement, each with its line end.
std::string SystemBiosChangeText(const SystemBiosChange& change);

// The document of a replacement or an ID change (placed or refused). The ID
// strings are given for --set-bios-id only.
Json SystemBiosChangeJson(const std::string& image_name, const SystemBiosChange& change,
                          bool dry_run, bool committed, std::uint64_t bytes_changed,
                          const std::optional<std::string>& old_id,
                          const std::optional<std::string>& new_id);

// The document of an extract.
Json SystemBiosExtractJson(const std::string& image_name, const std::string& file,
                           std::uint64_t bytes, bool dry_run, bool written);

}  // namespace tolvex
