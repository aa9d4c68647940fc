// How the microcode operations report: the text lines and the JSON
// documents of --json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "modules/microcode_commands.h"

namespace tolvex {

// The update table of --microcode-list, with a heading and the notes about
// a missing table or module.
std::string MicrocodeListText(const std::string& image_name, const MicrocodeInventory& inventory);
nlohmann::ordered_json MicrocodeListJson(const std::string& image_name,
                                         const MicrocodeInventory& inventory);

// One line per change ("added 068A flags 10 revision 05"), each update put
// in followed by a notice when the boot block's table holds another revision
// for its processors (inventory: the image's updates).
std::string MicrocodeChangeText(const UpdateEdit& edit, const MicrocodeInventory& inventory);
nlohmann::ordered_json MicrocodeChangeJson(const std::string& image_name,
                                           const MicrocodeChange& change, bool dry_run,
                                           std::uint64_t bytes_changed,
                                           const MicrocodeInventory& inventory);

nlohmann::ordered_json MicrocodeExtractionJson(const std::string& dir,
                                               const MicrocodeExtraction& extraction, bool dry_run);

}  // namespace tolvex
