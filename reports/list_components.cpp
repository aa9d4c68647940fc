// The /D listing: one row per module, the space report, the boot-block VGA
// notice and the microcode table. Only reads the image.
#include "reports/list_components.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/console.h"
#include "base/fatal_error.h"
#include "base/kinds.h"
#include "base/listing_name.h"
#include "image/boot_microcode_table.h"
#include "image/chain.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "lzh/module_codec.h"
#include "microcode/microcode_listing.h"
#include "reports/module_contents.h"

namespace tolvex {
namespace {

constexpr int kCompressedColumn = 40;
constexpr int kFileNameColumn = 56;

struct ListingState {
  unsigned row = 0;
  std::uint32_t used = 0;
  std::vector<std::uint8_t> microcode;  // the last microcode module, decoded
};

double Kilobytes(std::uint32_t value) { return static_cast<std::int32_t>(value) / 1024.0; }

void PrintSize(std::uint32_t value) {
  ConsolePrintf("%01X%04Xh(%.2fK)", value >> 16, value & 0xFFFFu, Kilobytes(value));
}

void PrintRowTail(ImageBytes& image, std::uint32_t offset, const ChainEntry& entry,
                  std::uint32_t compressed) {
  ConsoleWrite("  ");
  PrintSize(entry.unpacked_size);
  ConsoleMoveToColumn(kCompressedColumn);
  PrintSize(compressed);
  ConsoleMoveToColumn(kFileNameColumn);
  ConsolePrintf("%s\n", PrintableName(ReadStoredName(image, offset, entry)).c_str());
}

// Decodes the microcode module for the microcode table. A module that does
// not decode stops the listing, as the codec's verdicts say; one whose data
// does not give its CRC is listed all the same, after a notice. A sound one
// is read through the kept contents, so that the run's other readers of it
// (the data listing, the check of a changed image) do not decode it again.
void CaptureMicrocode(ImageBytes& image, std::uint32_t offset, std::uint32_t extent,
                      CodecState& codec, ListingState& state) {
  ConsoleFlush();
  const std::vector<std::uint8_t> module = ReadModuleBytes(image, offset, extent);
  if (HeaderSumOf(module) != HeaderSumVerdict::kFails) {
    const ModuleContents& contents = ReadModuleContents(module, ContentsUse::kBytes, codec);
    if (contents.decode_error.empty()) {
      state.microcode = contents.data;
      return;
    }
  }
  char subject[64];
  std::snprintf(subject, sizeof subject, "the microcode module at %05Xh of the image", offset);
  DecodedModule decoded = DecodeModule(codec, module);
  const Status taken = WithFatalSubject(std::string("decoding ") + subject,
                                        [&] { return RequireDecodedData(decoded, subject); });
  // Undecodable, and its notice is out: the table lists none of its updates,
  // so its empty data still takes the place of an earlier module's.
  state.microcode = taken ? std::move(decoded.data) : std::vector<std::uint8_t>();
}

void PrintHeading(const std::string& image_name) {
  ConsolePrintf("\n              ******** %12s BIOS component ********\n\n",
                PrintableName(image_name).c_str());
  ConsoleWrite(" No. Item-Name         Original-Size   Compressed-Size Original-File-Name \n");
  ConsoleWrite(std::string(80, '='));
  ConsoleEndFullRow();
}

// What the layout found wrong with a file that is no image of the family,
// right after the heading, so that the rows below are read for what they are.
void PrintLayoutProblem(const ImageLayout& layout) {
  if (!layout.foreign || layout.problem.empty()) return;
  ConsoleHighlightf("Not an image of this family: %s", layout.problem.c_str());
  ConsoleWrite("\n");
}

void PrintSystemBiosRow(ImageBytes& image, const ImageLayout& layout, ListingState& state) {
  const ChainLink bios = ListedSystemBios(image, layout);
  state.used = bios.extent;
  // Erased flash, or bytes that are no module header, are never a row; the
  // space figures stay as they are computed.
  if (bios.entry.erased || !bios.entry.is_lh) return;
  ConsolePrintf(" %2u. System BIOS     ", state.row);
  PrintRowTail(image, bios.offset, bios.entry, bios.extent);
}

void PrintChainRows(ImageBytes& image, const ImageLayout& layout, CodecState& codec,
                    ListingState& state) {
  for (const ChainLink& m : WalkChain(image, layout).links) {
    state.row = (state.row + 1) & 0xFFu;
    ConsolePrintf(" %2u. %s", state.row, ListingName(m.entry.module_id, m.entry.id_offset).c_str());
    PrintRowTail(image, m.offset, m.entry, m.extent);
    state.used += m.extent;
    if (m.entry.module_id == MicrocodeKind().module_id)
      CaptureMicrocode(image, m.offset, m.extent, codec, state);
  }
}

void PrintSpaceReport(const ImageLayout& layout, std::uint32_t system_bios, std::uint32_t used) {
  const ListedSpace space = SpaceOfListing(layout, system_bios, used);
  ConsoleWrite("\n  Total compress code space  = ");
  PrintSize(space.total);
  ConsoleWrite("\n");
  ConsoleWrite("  Total compressed code size = ");
  PrintSize(space.used);
  ConsoleWrite("\n");
  ConsoleWrite("  Remain compress code space = ");
  PrintSize(space.remaining);
  ConsoleWrite("\n");
}

}  // namespace

void ListComponents(const std::string& image_name, ImageBytes& image, const ImageLayout& layout,
                    CodecState& codec) {
  ListingState state;
  PrintHeading(image_name);
  PrintLayoutProblem(layout);
  PrintSystemBiosRow(image, layout, state);
  const std::uint32_t system_bios = state.used;
  PrintChainRows(image, layout, codec, state);
  PrintSpaceReport(layout, system_bios, state.used);
  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  if (slot.rom_present) ConsoleWrite("\n ****** On Board VGA ROM In BootBlock ******\n");
  ListMicrocode(ReadBootMicrocodeTable(image, layout), state.microcode);
}

}  // namespace tolvex
