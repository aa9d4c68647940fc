#include "cli/rom_list.h"

#include <cstdio>
#include <optional>

#include "base/console.h"
#include "base/slot_kinds.h"
#include "cli/complaint.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "cli/read_only_image.h"
#include "image/chain.h"
#include "image/image_bytes.h"
#include "image/layout.h"

namespace tolvex {
namespace {

constexpr const char* kNoRomSignature = "it does not begin with 55 AA";

// The slot character, as the release and extract menu asks for it.
std::string SlotOf(std::uint16_t module_id) {
  // The slot is the distance of the ID from the first ID of its range; an ID in no range gives an
  // empty string.
  const std::optional<SlotRange> range = SlotRangeOfModuleId(module_id);
  if (!range) return {};
  return std::string(
      1, SlotCharacter(range->kind, static_cast<unsigned>(module_id - range->first_id)));
}

// ok, the sum when it is not 0, or why there is no sum.
std::string ChecksumState(const ModuleRecord& m) {
  // The order matters: each test allows the next one to look inside m.rom. A sum of 3Ch gives "sum
  // 3Ch".
  if (!m.rom) return "undecodable";
  if (!m.rom->signature) return "no ROM";
  if (!m.rom->sum) return "past end";
  if (*m.rom->sum == 0) return "ok";
  char text[16];
  std::snprintf(text, sizeof text, "sum %02Xh", *m.rom->sum);
  return text;
}

// A wrong or absent checksum does not count as a problem here; only a failed decode or a missing
// signature does.
std::string Problem(const ModuleRecord& m) {
  if (!m.rom) return m.rom_decode_error;
  if (!m.rom->signature) return kNoRomSignature;
  return {};
}

}  // namespace

std::string RomListText(const ImageListing& listing) {
  std::string text = "Option ROMs of " + PrintableName(listing.name) + "\n";
  text += "slot        module  device     class     size  checksum     name\n";
  for (const ModuleRecord& m : listing.modules) {
    if (!m.rom_module) continue;
    const bool facts = m.rom && m.rom->signature;
    // Points into the listing, and stays null unless the ROM has both a signature and PCI data;
    // device and class then keep their "-".
    const PciDataFacts* pci = facts && m.rom->pci ? &*m.rom->pci : nullptr;
    char device[16] = "-";
    char klass[16] = "-";
    char size[16] = "-";
    if (pci != nullptr) {
      std::snprintf(device, sizeof device, "%04X:%04X", pci->vendor, pci->device);
      std::snprintf(klass, sizeof klass, "%06X", pci->class_code);
    }
    if (facts) std::snprintf(size, sizeof size, "%u", m.rom->size);
    char line[160];
    std::snprintf(line, sizeof line, "%-11s %04Xh   %-10s %-7s %6s  %-12s ", m.listing_name.c_str(),
                  m.module_id, device, klass, size, ChecksumState(m).c_str());
    // The stored name is added outside the fixed buffer, so its length cannot cut the row.
    text += line + PrintableName(m.stored_name) + "\n";
  }
  return text;
}

ImageReport RomListReport(ImageBytes& image, const std::string& image_name, bool json) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  const ImageListing listing = ReadImageListing(image, layout, codec);
  ImageReport report;
  // A file of no image holds no ROMs: that is no empty list.
  const std::string foreign = ForeignReason(layout);
  if (!foreign.empty()) {
    report.status = 1;
    Complain(image_name + ": " + foreign + "; no option ROMs are listed");
  }
  if (!json) {
    if (foreign.empty()) report.text = RomListText(listing);
    return report;
  }
  Json& doc = report.doc;
  doc["image"] = Latin1Text(image_name);
  doc["problem"] = foreign.empty() ? Json() : Json(Latin1Text(foreign));
  Json& roms = doc["roms"] = Json::array();
  for (const ModuleRecord& m : listing.modules) {
    if (!m.rom_module) continue;
    const std::string problem = Problem(m);
    roms.push_back({{"index", m.index},
                    {"offset", m.offset},
                    {"module_id", m.module_id},
                    {"listing_name", m.listing_name},
                    {"slot", SlotOf(m.module_id)},
                    {"stored_name", Latin1Text(m.stored_name)},
                    {"rom", RomJson(m)},
                    {"problem", problem.empty() ? Json() : Json(Latin1Text(problem))}});
  }
  return report;
}

}  // namespace tolvex
