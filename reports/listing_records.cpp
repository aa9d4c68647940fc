/*
 * Gathers the facts of the text listing, and more, as records instead of printed rows.
 * ReadImageListing copies the layout, then takes the System BIOS and the modules of the chain in
 * turn: RecordOf fills a row from the header, and ReadContents adds the digests and any decode
 * error. The extents are summed on the way for the space figures. The microcode is read last,
 * because its module part comes from data kept during the walk.
 */
#include "reports/listing_records.h"

#include <algorithm>
#include <span>

#include "base/bytes.h"
#include "base/kinds.h"
#include "base/listing_name.h"
#include "base/slot_kinds.h"
#include "image/boot_microcode_table.h"
#include "image/chain.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"
#include "microcode/microcode_blocks.h"
#include "microcode/microcode_listing.h"
#include "microcode/microcode_update.h"
#include "reports/image_identity.h"
#include "reports/module_contents.h"

namespace tolvex {
namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ModuleRecord RecordOf(ImageBytes& image, std::uint32_t offset, const ChainEntry& entry,
                      std::uint32_t extent) {
  ModuleRecord record;
  record.offset = offset;
  record.module_id = entry.module_id;
  record.id_offset = entry.id_offset;
  record.option_word = OptionWordOfModule(entry.module_id);
  record.listing_name = TrimmedListingName(entry.module_id, entry.id_offset);
  record.stored_name = ReadStoredName(image, offset, entry);
  record.method.assign(reinterpret_cast<const char*>(entry.bytes.data() + kMethodOffset),
                       kMethodLength);
  record.unpacked_size = entry.unpacked_size;
  record.packed_size = entry.packed_size;
  record.extent = extent;
  // The size field of an LZH header does not count itself or the sum byte after it, hence the two
  // bytes more.
  std::vector<std::uint8_t> header(std::size_t{entry.header_size} + 2);
  ReadAt(image, offset, header);
  record.header_sum_ok = HeaderSumHolds(header);
  return record;
}

// The two tests are independent: a block that meets neither adds no record. The ID of an update
// keeps the low byte of the revision and that of a bridge block the low word, so a revision of
// 12Ch is recorded as 2Ch in the first and as 12Ch in the second.
void AddEntries(std::span<const std::uint8_t> block, const char* source,
                std::vector<MicrocodeRecord>& out) {
  if (IsUpdateBlock(block)) {
    MicrocodeRecord r;
    r.source = source;
    r.layout = "update";
    r.package = TrimRight(MicrocodePackageName(block[kUpdateFlagsAt]));
    r.update_id = LoadLe32(block, kUpdateRevisionAt) & 0xFFu;
    r.cpuid = LoadLe32(block, kUpdateCpuidAt) & 0xFFFFu;
    out.push_back(r);
  }
  if (IsBridgeBlock(block)) {
    MicrocodeRecord r;
    r.source = source;
    r.layout = "bridge";
    r.north_bridge = LoadLe32(block, kBridgeNorthAt);
    r.south_bridge = LoadLe32(block, kBridgeSouthAt);
    r.update_id = LoadLe32(block, kUpdateRevisionAt) & 0xFFFFu;
    r.cpuid = LoadLe32(block, kBridgeCpuidAt) & 0xFFFFu;
    out.push_back(r);
  }
}

// Blocks of the boot table come before those of the module, and each record carries its source, so
// the two stay apart in the one list.
void ReadMicrocode(ImageBytes& image, const ImageLayout& layout,
                   const std::vector<std::uint8_t>& module_data, ImageListing& listing) {
  for (const MicrocodeUpdate& block : BootTableBlocks(ReadBootMicrocodeTable(image, layout)))
    AddEntries(block.bytes, "boot block", listing.microcode);
  for (const MicrocodeUpdate& block : ListedModuleBlocks(module_data))
    AddEntries(block.bytes, "module", listing.microcode);
}

// The module's digests, and what its kind's readers need of its contents,
// from one decode (none for a module met before).
const ModuleContents& ReadContents(ImageBytes& image, const ChainLink& m, ContentsUse use,
                                   CodecState& codec, const ContentsReader& reader,
                                   ModuleRecord& record) {
  const ModuleContents& contents = ReadModuleContents(ReadOwnBytes(image, m), use, codec, reader);
  record.packed_sha256 = contents.packed_sha256;
  record.decode_error = contents.decode_error;
  record.sha256 = contents.sha256;
  // For slot modules the decode error is recorded a second time beside the ROM facts, so that a
  // reader of those alone can tell why they may be missing.
  if (IsSlotModuleId(m.entry.module_id)) {
    record.rom_module = true;
    record.rom = contents.rom;
    record.rom_decode_error = contents.decode_error;
  }
  return contents;
}

}  // namespace

// The slot ranges and the groups are tested before the kind table, so an ID inside one of them
// gets that word whatever the table holds. An ID that nothing claims gives an empty string.
std::string OptionWordOfModule(std::uint16_t module_id) {
  if (InRange(kVgaSlots, module_id)) return "/vga";
  if (InRange(kPciSlots, module_id)) return "/pci";
  if (InRange(kIsaSlots, module_id)) return "/isa";
  // Groups are numbered from 0: the ID kGroupBaseId itself gives "/group0", and the one after it
  // "/group1" if there are that many rows.
  if (module_id >= kGroupBaseId && module_id < kGroupBaseId + kGroupRows)
    return "/group" + std::to_string(module_id - kGroupBaseId);
  for (std::uint8_t code = 1; code <= kMaxKindCode; ++code) {
    const ModuleKind* row = KindByCode(code);
    // The lowest code whose row has this ID gives the word. The codes kNcr and kAha are passed
    // over even when their ID matches, so they never supply it.
    if (row == nullptr || row->module_id != module_id || code == kNcr || code == kAha) continue;
    return std::string(row->option_word);
  }
  return {};
}

ImageListing ReadImageListing(ImageBytes& image, const ImageLayout& layout, CodecState& codec,
                              const ListingReader& more) {
  ImageListing listing;
  listing.name = image.name;
  listing.size = layout.file_size;
  listing.banked = layout.banked_image;
  listing.top_base = layout.top_base;
  listing.first_module = layout.first_module;
  listing.chain_start = layout.chain_start;
  listing.area_end = layout.area_end;
  listing.problem = layout.problem;
  listing.foreign = layout.foreign;

  const ChainLink bios = ListedSystemBios(image, layout);
  // As in the text listing, erased flash is never a module row.
  if (!bios.entry.erased && bios.entry.is_lh) {
    listing.modules.push_back(RecordOf(image, bios.offset, bios.entry, bios.extent));
    listing.modules.back().listing_name = "System BIOS";
    const ModuleContents& contents =
        ReadContents(image, bios, ContentsUse::kFacts, codec, {}, listing.modules.back());
    // A foreign file keeps its row but gets no identity, as in ReadImageIdentity. The fields are
    // filled here from the contents just read for the row, which saves finding and reading the
    // module again.
    if (!layout.foreign) {
      listing.identity.system_bios_size = bios.entry.unpacked_size;
      listing.identity.bios = contents.bios;
      listing.identity.decode_error = contents.decode_error;
    }
  }
  // Counted even when no row was added above, so that the space figures match those of the text
  // listing.
  std::uint32_t used = bios.extent;

  std::vector<std::uint8_t> microcode_data;
  unsigned index = 0;
  const ChainWalk walk = WalkChain(image, layout);
  for (const ChainLink& m : walk.links) {
    ModuleRecord record = RecordOf(image, m.offset, m.entry, m.extent);
    // Counts chain modules from 1; the System BIOS row is not given a number here.
    record.index = ++index;
    const bool microcode = m.entry.module_id == MicrocodeKind().module_id;
    // Tested before it is called, as a caller may leave it unset; in that case no module is handed
    // to a reader.
    const bool read = more.wants && more.wants(m.entry.module_id);
    // The microcode module is asked for its bytes because its updates are listed after the walk;
    // the facts are enough for the others.
    const ModuleContents& contents =
        ReadContents(image, m, microcode ? ContentsUse::kBytes : ContentsUse::kFacts, codec,
                     read ? more.reader : ContentsReader{}, record);
    // ReadContents has filled the record by now, so it can be moved away; contents does not refer
    // to it and is still used below.
    listing.modules.push_back(std::move(record));
    used += m.extent;
    if (microcode) {
      // As in the text listing, the last microcode module's updates are listed.
      listing.microcode_error = contents.decode_error;
      // Data and error are replaced together, so with several microcode modules both come from the
      // last one.
      microcode_data = contents.data;
    }
  }
  const ListedSpace space = SpaceOfListing(layout, bios.extent, used);
  listing.total_space = space.total;
  listing.used_space = space.used;
  // Read as signed, so that a figure that has gone below zero shows as such: FFFFFF00h becomes
  // -256.
  listing.remaining_space = static_cast<std::int32_t>(space.remaining);
  // Works from the walk made above, so the end of the chain agrees with the modules listed.
  const SpaceAfterChain after = SpaceAfterWalk(image, layout, walk);
  listing.chain_end = after.chain_end;
  listing.free_end = after.free_end;
  listing.free_end_limit = SpaceLimitName(after.limit);
  listing.add_room = after.room;

  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  listing.boot_vga_present = slot.rom_present;
  // The slot's offset counts from top_base: with top_base at 20000h, a slot at 8000h is recorded
  // as 28000h.
  if (slot.rom_present) listing.boot_vga_offset = layout.top_base + slot.offset;
  ReadMicrocode(image, layout, microcode_data, listing);
  return listing;
}

}  // namespace tolvex
