// The /D listing as data: the image, its modules in chain order, the space
// report, the boot-block VGA ROM and the microcode entries, read by the same
// rules as the text listing. For the machine-readable forms of the listing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "image/option_rom.h"
#include "lzh/codec.h"
#include "reports/image_identity.h"
#include "reports/module_contents.h"

namespace tolvex {

struct ModuleRecord {
  unsigned index = 0;  // 0 for the System BIOS module, then 1, 2, ... in chain order
  std::uint32_t offset = 0;
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
  std::string option_word;   // the option word of its kind ("/vga"); empty when none
  std::string listing_name;  // as the listing shows it, without trailing blanks
  std::string stored_name;   // the bytes of the header, up to the first 0 byte
  std::string method;        // the five method bytes
  std::uint32_t unpacked_size = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t extent = 0;  // bytes the module takes (the listing's compressed size)
  bool header_sum_ok = false;
  // SHA-256 of the decoded contents (empty when the module does not decode,
  // decode_error says why) and of the packed data after the header: the
  // same module is found again in other images whatever its header says.
  std::string sha256;
  std::string packed_sha256;
  std::string decode_error;
  // VGA, PCI and ISA modules: the ROM inside, decoded in memory. No facts
  // when the module does not decode (rom_decode_error says why).
  bool rom_module = false;
  std::optional<RomFacts> rom;
  std::string rom_decode_error;
};

struct MicrocodeRecord {
  std::string source;   // "boot block" or "module"
  std::string layout;   // "update" or "bridge"
  std::string package;  // update: "MOBILE", "SLOT1", "SLOT2" or "PPGA"
  std::uint32_t update_id = 0;
  std::uint32_t cpuid = 0;
  std::uint32_t north_bridge = 0;  // bridge only
  std::uint32_t south_bridge = 0;  // bridge only
};

struct ImageListing {
  std::string name;
  std::uint32_t size = 0;
  bool banked = false;
  std::uint32_t top_base = 0;
  std::uint32_t first_module = 0;
  std::uint32_t chain_start = 0;
  std::uint32_t area_end = 0;
  std::string problem;     // the layout's problem; empty when none
  bool foreign = false;    // no image of the family: its chain and space mean nothing
  ImageIdentity identity;  // the System BIOS's ID string, date and size
  std::vector<ModuleRecord> modules;
  std::uint32_t total_space = 0;
  std::uint32_t used_space = 0;
  std::int64_t remaining_space = 0;  // negative when the area is over-full
  // Where an add goes and how much it may take: the chain's end, where the
  // free space after it ends, what ends it ("area end", "data" or "checksum
  // block") and the largest extent an added module may have.
  std::uint32_t chain_end = 0;
  std::uint32_t free_end = 0;
  std::string free_end_limit;
  std::uint32_t add_room = 0;
  bool boot_vga_present = false;
  std::uint32_t boot_vga_offset = 0;  // image offset of the ROM, when present
  std::vector<MicrocodeRecord> microcode;
  std::string microcode_error;  // the microcode module could not be decoded
};

// The option word that adds, releases and extracts modules of this ID, or
// empty ("/group5" for a group ROM).
std::string OptionWordOfModule(std::uint16_t module_id);

// The chain modules whose decoded bytes the listing's caller reads while
// the listing decodes them, so that no module is decoded twice.
struct ListingReader {
  std::function<bool(std::uint16_t module_id)> wants;
  ContentsReader reader;
};

// Reads the listing; writes nothing, no work file either (the microcode
// module is decoded in memory).
ImageListing ReadImageListing(ImageBytes& image, const ImageLayout& layout, CodecState& codec,
                              const ListingReader& more = {});

}  // namespace tolvex
