#include "cli/microcode_report.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/hex_text.h"
#include "cli/json_text.h"
#include "image/chain.h"
#include "modules/boot_microcode_first.h"

namespace tolvex {
namespace {

using Json = nlohmann::ordered_json;

// The longer name, "boot block", is ten characters, which is the width of the first column in
// MicrocodeListText.
const char* PlaceName(UpdatePlace place) {
  return place == UpdatePlace::kBootBlock ? "boot block" : "module";
}

// There is no default case, so a compiler can warn when an action is added without a name.
// kRemoved leaves the switch to reach the final return, which gives every path a result.
const char* ActionName(UpdateAction action) {
  switch (action) {
    case UpdateAction::kAdded:
      return "added";
    case UpdateAction::kReplaced:
      return "replaced";
    case UpdateAction::kUnchanged:
      return "unchanged";
    case UpdateAction::kRefused:
      return "refused";
    case UpdateAction::kRemoved:
      break;
  }
  return "removed";
}

// Copies the header fields of any block, also of one that is no update; the "update" key set by
// MicrocodeListJson tells whether they mean anything.
Json UpdateJson(const MicrocodeUpdate& u) {
  Json j;
  j["header_version"] = u.header_version;
  j["cpuid"] = HexDigits(u.cpuid, 4);
  j["flags"] = HexDigits(u.processor_flags, 2);
  j["revision"] = HexDigits(u.revision, 2);
  j["date"] = UpdateDate(u.date);
  j["loader_revision"] = u.loader_revision;
  j["checksum"] = HexDigits(u.checksum, 8);
  j["checksum_valid"] = u.sum_valid;
  j["file_name"] = UpdateFileName(u);
  return j;
}

const char* FormName(MicrocodeForm form) {
  return form == MicrocodeForm::kOffsetTable ? "offset table" : "blocks";
}

// A default-constructed Json is null, so an empty text, which stands for no problem, becomes null
// instead of "".
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(Latin1Text(text)); }

// The boot block's update the BIOS loads instead of one the change put in.
std::optional<LoadedFirst> LoadedInstead(const MicrocodeInventory& inventory,
                                         const UpdateChange& change) {
  if (change.action != UpdateAction::kAdded && change.action != UpdateAction::kReplaced)
    return std::nullopt;
  return BootBlockLoadsFirst(inventory, change.update);
}

Json LoadedFirstJson(const std::optional<LoadedFirst>& first) {
  if (!first) return Json();
  return {{"index", first->boot_index},
          {"cpuid", HexDigits(first->boot.cpuid, 4)},
          {"flags", HexDigits(first->boot.processor_flags, 2)},
          {"revision", HexDigits(first->boot.revision, 2)}};
}

}  // namespace

std::string MicrocodeListText(const std::string& image_name, const MicrocodeInventory& inventory) {
  std::string text = "Microcode updates of " + PrintableName(image_name) + "\n";
  text += "where       no.  CPUID     flags     revision  date        checksum\n";
  char line[160];
  for (const ListedUpdate& listed : inventory.blocks) {
    const MicrocodeUpdate& u = listed.update;
    if (listed.place == UpdatePlace::kModule &&
        inventory.module_form == MicrocodeForm::kOffsetTable && IsEmptySlot(u)) {
      std::snprintf(line, sizeof line, "%-10s %4zu  empty slot\n", PlaceName(listed.place),
                    listed.index);
    } else if (IsUpdate(u)) {
      std::snprintf(line, sizeof line, "%-10s %4zu  %-8s  %-8s  %-8s  %-10s  %s",
                    PlaceName(listed.place), listed.index, HexDigits(u.cpuid, 4).c_str(),
                    HexDigits(u.processor_flags, 2).c_str(), HexDigits(u.revision, 2).c_str(),
                    UpdateDate(u.date).c_str(), u.sum_valid ? "valid" : "BAD");
      text += line;
      const auto first = listed.place == UpdatePlace::kModule ? BootBlockLoadsFirst(inventory, u)
                                                              : std::optional<LoadedFirst>();
      if (first)
        text += "  not loaded: boot block " + std::to_string(first->boot_index) + " (revision " +
                HexDigits(first->boot.revision, 2) + ") is loaded first";
      text += "\n";
      continue;
    } else {
      std::snprintf(line, sizeof line, "%-10s %4zu  not an update (header version %u)\n",
                    PlaceName(listed.place), listed.index, u.header_version);
    }
    text += line;
  }
  if (!inventory.boot_table_found) text += "The boot block has no microcode table.\n";
  if (!inventory.layout_problem.empty())
    text += "The modules are not read: " + inventory.layout_problem + ".\n";
  else if (!inventory.module_present)
    text += "The image has no microcode module.\n";
  if (inventory.module_count > 1)
    text += "The image holds " + std::to_string(inventory.module_count) +
            " microcode modules; the first is listed.\n";
  if (!inventory.module_problem.empty())
    text += "The microcode module cannot be decoded: " + inventory.module_problem + "\n";
  if (inventory.other_entries != 0)
    text +=
        "Entries of the microcode module's offset table that lead to no whole update of "
        "their own: " +
        std::to_string(inventory.other_entries) + ".\n";
  if (inventory.trailing_bytes != 0)
    text += "The microcode module ends in " + std::to_string(inventory.trailing_bytes) +
            " bytes that are no whole update.\n";
  return text;
}

Json MicrocodeListJson(const std::string& image_name, const MicrocodeInventory& inventory) {
  Json doc;
  doc["image"] = Latin1Text(image_name);
  doc["boot_block_table"] = {
      {"found", inventory.boot_table_found},
      {"offset", inventory.boot_table_found ? Json(inventory.boot_table_offset) : Json()}};
  doc["module"] = {{"present", inventory.module_present},
                   {"offset", inventory.module_present ? Json(inventory.module_offset) : Json()},
                   {"size", inventory.module_bytes},
                   {"form", FormName(inventory.module_form)},
                   {"trailing_bytes", inventory.trailing_bytes},
                   {"other_table_entries", inventory.other_entries},
                   {"problem", TextOrNull(inventory.module_problem)}};
  doc["layout_problem"] = TextOrNull(inventory.layout_problem);
  Json& updates = doc["updates"] = Json::array();
  for (const ListedUpdate& listed : inventory.blocks) {
    Json entry;
    entry["source"] = PlaceName(listed.place);
    entry["index"] = listed.index;
    entry["update"] = IsUpdate(listed.update);
    entry["empty_slot"] = listed.place == UpdatePlace::kModule &&
                          inventory.module_form == MicrocodeForm::kOffsetTable &&
                          IsEmptySlot(listed.update);
    entry.update(UpdateJson(listed.update));
    // A module update the boot block's own table keeps from being loaded.
    entry["boot_block_loads_first"] =
        listed.place == UpdatePlace::kModule && IsUpdate(listed.update)
            ? LoadedFirstJson(BootBlockLoadsFirst(inventory, listed.update))
            : Json();
    updates.push_back(std::move(entry));
  }
  return doc;
}

std::string MicrocodeChangeText(const UpdateEdit& edit, const MicrocodeInventory& inventory) {
  std::string text;
  for (const UpdateChange& change : edit.changes) {
    text += DescribeChange(change) + "\n";
    if (const auto first = LoadedInstead(inventory, change))
      text += "Notice: " + LoadedFirstText(*first, change.update) + "\n";
  }
  return text;
}

Json MicrocodeChangeJson(const std::string& image_name, const MicrocodeChange& change, bool dry_run,
                         std::uint64_t bytes_changed, const MicrocodeInventory& inventory) {
  Json doc;
  doc["image"] = Latin1Text(image_name);
  doc["dry_run"] = dry_run;
  doc["bytes_that_would_change"] = dry_run ? Json(bytes_changed) : Json();
  doc["changed"] = change.written;
  doc["problem"] = TextOrNull(change.problem);
  Json& changes = doc["changes"] = Json::array();
  for (const UpdateChange& c : change.edit.changes) {
    Json entry;
    entry["action"] = ActionName(c.action);
    entry["cpuid"] = HexDigits(c.update.cpuid, 4);
    entry["flags"] = HexDigits(c.update.processor_flags, 2);
    entry["revision"] = HexDigits(c.update.revision, 2);
    const bool has_old = c.action == UpdateAction::kReplaced || c.action == UpdateAction::kRefused;
    entry["old_flags"] = has_old ? Json(HexDigits(c.old_flags, 2)) : Json();
    entry["old_revision"] = has_old ? Json(HexDigits(c.old_revision, 2)) : Json();
    entry["reason"] = TextOrNull(c.reason);
    entry["text"] = DescribeChange(c);
    const std::optional<LoadedFirst> first = LoadedInstead(inventory, c);
    entry["boot_block_loads_first"] = LoadedFirstJson(first);
    entry["notice"] = first ? Json(LoadedFirstText(*first, c.update)) : Json();
    changes.push_back(std::move(entry));
  }
  return doc;
}

Json MicrocodeExtractionJson(const std::string& dir, const MicrocodeExtraction& extraction,
                             bool dry_run) {
  Json doc;
  doc["directory"] = Latin1Text(dir);
  doc["dry_run"] = dry_run;
  // Written whether or not there is a problem, so a document can hold both file names and a
  // reason.
  doc["files"] = extraction.files;
  doc["problem"] = TextOrNull(extraction.problem);
  return doc;
}

}  // namespace tolvex
