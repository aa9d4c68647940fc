/*
 * Turns the listing's records into JSON values. ListingJson builds the whole document and calls
 * ModuleJson for each module, which adds RomJson's facts for a ROM module; BiosJson gives the
 * identity part. The facts come from the records as they stand, and many that are unknown become
 * null. Json keeps its keys in the order they are set, so moving a line here changes the printed
 * document.
 */
#include "cli/listing_json.h"

#include <cstdio>

#include "base/hex_text.h"
#include "base/slot_kinds.h"
#include "cli/json_text.h"

namespace tolvex {
namespace {

// An empty text stands for "none" in the records; null lets a reader tell that from a real string.
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

// Upper-case hexadecimal of a fixed width, as the text listings print it.

}  // namespace

Json ModuleJson(const ModuleRecord& m) {
  Json j;
  j["index"] = m.index;
  j["offset"] = m.offset;
  j["module_id"] = m.module_id;
  j["id_offset"] = m.id_offset;
  j["option_word"] = TextOrNull(m.option_word);
  j["listing_name"] = m.listing_name;
  // The JSON writer throws on a string that is not valid UTF-8, so raw bytes such as a stored name
  // go through Latin1Text.
  j["stored_name"] = Latin1Text(m.stored_name);
  j["method"] = Latin1Text(m.method);
  j["unpacked_size"] = m.unpacked_size;
  j["packed_size"] = m.packed_size;
  j["extent"] = m.extent;
  j["header_sum_ok"] = m.header_sum_ok;
  j["sha256"] = TextOrNull(m.sha256);
  j["packed_sha256"] = m.packed_sha256;
  j["decode_error"] = TextOrNull(Latin1Text(m.decode_error));
  // The key is missing for a module that is no ROM, and null for a ROM module whose signature was
  // not found.
  if (m.rom_module) j["rom"] = RomJson(m);
  return j;
}

Json RomJson(const ModuleRecord& m) {
  if (!m.rom || !m.rom->signature) return Json();
  const RomFacts& rom = *m.rom;
  Json j;
  j["size"] = rom.size;
  // Three answers: true for a sum of 0, false for another sum, null when no sum was taken.
  j["checksum_ok"] = rom.sum ? Json(*rom.sum == 0) : Json();
  if (rom.pci) {
    const PciDataFacts& pci = *rom.pci;
    // A braced list whose items are all pairs that begin with a string becomes an object; one item
    // of another shape would turn the whole list into an array.
    j["pci"] = {{"vendor", HexDigits(pci.vendor, 4)},    {"device", HexDigits(pci.device, 4)},
                {"class", HexDigits(pci.class_code, 6)}, {"code_type", pci.code_type},
                {"last_image", pci.last_image},          {"image_length", pci.image_length}};
  } else {
    j["pci"] = nullptr;
  }
  // An ISA ROM placed at a segment keeps it in id_offset.
  if (InRange(kIsaSlots, m.module_id))
    j["segment"] = m.id_offset != 0 ? Json(HexDigits(m.id_offset, 4)) : Json();
  return j;
}

Json BiosJson(const ImageIdentity& identity) {
  const auto text = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(); };
  return {
      {"id", text(identity.bios.id)},
      {"date", text(identity.bios.date)},
      {"system_bios_size", identity.system_bios_size ? Json(*identity.system_bios_size) : Json()}};
}

Json ListingJson(const ImageListing& listing) {
  Json doc;
  // ordered_json keeps its members in a vector, so adding a key to doc can move them and leave
  // this reference dangling. All of image is filled before doc["bios"] is added; modules and
  // microcode below keep to the same order.
  Json& image = doc["image"];
  image["name"] = Latin1Text(listing.name);
  image["size"] = listing.size;
  // A file that is no image of the family has no chain and no space: its
  // figures are unknown, not the numbers its bytes happen to give.
  const auto known = [&](const auto& value) { return listing.foreign ? Json() : Json(value); };
  image["banked"] = known(listing.banked);
  image["top_base"] = listing.top_base;
  image["first_module"] = known(listing.first_module);
  image["chain_start"] = known(listing.chain_start);
  image["area_end"] = known(listing.area_end);
  image["problem"] = TextOrNull(listing.problem);
  doc["bios"] = BiosJson(listing.identity);
  Json& modules = doc["modules"] = Json::array();
  for (const ModuleRecord& m : listing.modules) modules.push_back(ModuleJson(m));
  doc["space"] = {
      {"total", known(listing.total_space)},         {"used", known(listing.used_space)},
      {"remaining", known(listing.remaining_space)}, {"chain_end", known(listing.chain_end)},
      {"free_end", known(listing.free_end)},         {"limited_by", known(listing.free_end_limit)},
      {"add_room", known(listing.add_room)}};
  doc["boot_vga_rom"] = {
      {"present", listing.boot_vga_present},
      {"offset", listing.boot_vga_present ? Json(listing.boot_vga_offset) : Json()}};
  Json& microcode = doc["microcode"] = Json::array();
  for (const MicrocodeRecord& r : listing.microcode) {
    Json e;
    e["source"] = r.source;
    e["layout"] = r.layout;
    if (r.layout == "update") {
      e["package"] = r.package;
      // The width goes with the layout: two digits here and four in the other branch, so an id of
      // 5 is "05" or "0005".
      e["update_id"] = HexDigits(r.update_id, 2);
    } else {
      e["north_bridge"] = HexDigits(r.north_bridge, 8);
      e["south_bridge"] = HexDigits(r.south_bridge, 8);
      e["update_id"] = HexDigits(r.update_id, 4);
    }
    e["cpuid"] = HexDigits(r.cpuid, 4);
    microcode.push_back(std::move(e));
  }
  doc["microcode_error"] = TextOrNull(listing.microcode_error);
  return doc;
}

}  // namespace tolvex
