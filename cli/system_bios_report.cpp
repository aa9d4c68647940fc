#include "cli/system_bios_report.h"

#include "base/hex_text.h"
#include "cli/json_text.h"

namespace tolvex {
namespace {

std::string Hex(std::uint64_t value) { return HexDigits(value, 5) + "h"; }

std::string Moved(std::int64_t move) {
  const std::uint64_t size = static_cast<std::uint64_t>(move < 0 ? -move : move);
  return std::to_string(size) + (size == 1 ? " byte " : " bytes ") + (move < 0 ? "down" : "up");
}

Json TextOrNull(const std::optional<std::string>& text) {
  return text ? Json(Latin1Text(*text)) : Json();
}

}  // namespace

std::string SystemBiosChangeText(const SystemBiosChange& change) {
  const SystemBiosPlacement& p = change.placement;
  std::string text;
  if (change.same_bytes) {
    text += "The System BIOS is unchanged (the same " + std::to_string(change.new_unpacked) +
            " decoded bytes)" + (p.changed ? "; its sum byte is rewritten" : "") + "\n";
  } else {
    text += "System BIOS: " + std::to_string(change.new_unpacked) + " bytes packed into " +
            std::to_string(change.new_packed) + " (before: " + std::to_string(change.old_unpacked) +
            " into " + std::to_string(change.old_packed) + ")\n";
  }
  text += "System BIOS module at " + Hex(p.offset) + ": " + std::to_string(p.new_extent) +
          " bytes (before: " + std::to_string(p.old_extent) + "), its sum byte " +
          HexDigits(p.sum_byte, 2) + "h at " + Hex(p.sum_byte_offset) + "\n";
  if (p.above_area) {
    text += "The chain stays at " + Hex(p.new_chain_start) +
            ": the System BIOS lies above the compressed area\n";
  } else if (p.ChainMove() == 0) {
    text += "The chain stays at " + Hex(p.new_chain_start) + "\n";
  } else {
    text += "The chain moved " + Moved(p.ChainMove()) + ": it starts at " + Hex(p.new_chain_start) +
            " (before: " + Hex(p.old_chain_start) + ") and ends at " + Hex(p.new_chain_end) +
            " (before: " + Hex(p.old_chain_end) + ")";
    if (p.carried_leftovers != 0)
      text += ", with the " + std::to_string(p.carried_leftovers) + " leftover bytes after it";
    text += "\n";
  }
  return text;
}

Json SystemBiosChangeJson(const std::string& image_name, const SystemBiosChange& change,
                          bool dry_run, bool committed, std::uint64_t bytes_changed,
                          const std::optional<std::string>& old_id,
                          const std::optional<std::string>& new_id) {
  const SystemBiosPlacement& p = change.placement;
  Json doc;
  doc["image"] = Latin1Text(image_name);
  doc["dry_run"] = dry_run;
  doc["bytes_that_would_change"] = dry_run ? Json(bytes_changed) : Json();
  doc["changed"] = committed;
  doc["problem"] = change.status ? Json() : Json(Latin1Text(change.status.reason));
  if (old_id || new_id) {
    doc["old_bios_id"] = TextOrNull(old_id);
    doc["bios_id"] = TextOrNull(new_id);
  }
  if (!change.status) return doc;
  doc["same_data"] = change.same_bytes;
  doc["unpacked_size"] = change.new_unpacked;
  doc["old_unpacked_size"] = change.old_unpacked;
  doc["packed_size"] = change.new_packed;
  doc["old_packed_size"] = change.old_packed;
  Json& module = doc["system_bios"];
  module["offset"] = p.offset;
  module["extent"] = p.new_extent;
  module["old_extent"] = p.old_extent;
  module["above_area"] = p.above_area;
  Json& sum = doc["sum_byte"];
  sum["offset"] = p.sum_byte_offset;
  sum["value"] = HexDigits(p.sum_byte, 2);
  Json& chain = doc["chain"];
  chain["moved"] = p.ChainMove();
  chain["start"] = p.new_chain_start;
  chain["old_start"] = p.old_chain_start;
  chain["end"] = p.new_chain_end;
  chain["old_end"] = p.old_chain_end;
  chain["leftover_bytes_moved"] = p.carried_leftovers;
  Json& notices = doc["notices"] = Json::array();
  for (const std::string& n : change.notices) notices.push_back(Latin1Text(n));
  return doc;
}

Json SystemBiosExtractJson(const std::string& image_name, const std::string& file,
                           std::uint64_t bytes, bool dry_run, bool written) {
  Json doc;
  doc["image"] = Latin1Text(image_name);
  doc["file"] = Latin1Text(file);
  doc["bytes"] = bytes;
  doc["dry_run"] = dry_run;
  doc["written"] = written;
  return doc;
}

}  // namespace tolvex
