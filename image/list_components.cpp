// The /D listing: one row per module, the space report, the boot-block VGA
// notice and the microcode table. Only reads the image.
#include "image/list_components.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/console.h"
#include "base/kinds.h"
#include "base/work_file.h"
#include "image/chain.h"
#include "image/microcode_listing.h"
#include "lzh/extract.h"
#include "lzh/file_handle.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kLargeImageSize = 0x50000;
constexpr std::uint32_t kWalkStopMargin = 0x40;  // the walk stops this far before area_end
constexpr std::uint16_t kMicrocodeModuleId = 0x4001;
constexpr std::uint32_t kCopyPiece = 0x8000;
constexpr int kCompressedColumn = 40;
constexpr int kFileNameColumn = 56;
constexpr char kCaptureFile[] = "FILE_BUF.BIN";
constexpr char kDecodedFile[] = "original.tmp";

struct ListingState {
  unsigned row = 0;
  std::uint32_t used = 0;
  std::uint32_t microcode_size = 0;
  std::optional<WorkFile> microcode_file;  // CPU_FILE.STV, once a capture began
};

double Kilobytes(std::uint32_t value) { return static_cast<std::int32_t>(value) / 1024.0; }

void PrintSize(std::uint32_t value) {
  ConsolePrintf("%01X%04Xh(%.2fK)", value >> 16, value & 0xFFFFu, Kilobytes(value));
}

void PrintRowTail(ImageFile& image, std::uint32_t offset, const ChainEntry& entry,
                  std::uint32_t compressed) {
  ConsoleWrite("  ");
  PrintSize(entry.unpacked_size);
  ConsoleMoveToColumn(kCompressedColumn);
  PrintSize(compressed);
  ConsoleMoveToColumn(kFileNameColumn);
  ConsolePrintf("%s\n", PrintableName(ReadStoredName(image, offset, entry)).c_str());
}

// Shown as the module's extent + 1 computed as a 32-bit figure, at least 10000h.
std::uint32_t ListedSystemBiosExtent(const ChainEntry& entry) {
  const std::uint32_t extent = entry.packed_size + entry.header_size + 3u + 1u;
  return std::max(extent, kMinSystemBiosExtent);
}

bool CopyToFile(ImageFile& image, std::uint32_t offset, std::uint32_t count, const char* path) {
  const FileHandle out = OpenFile(path, "wb");
  if (!out) return false;
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, count - done));
    ReadAt(image, offset + done, std::span<std::uint8_t>(piece.data(), n));
    if (std::fwrite(piece.data(), 1, n, out.get()) != n) return false;
    done += n;
  }
  return true;
}

// Decodes the microcode module into CPU_FILE.STV for the microcode table.
// The capture's own files go when it ends; CPU_FILE.STV stays for the table
// and goes when the listing ends, a fatal codec error included.
void CaptureMicrocode(ImageFile& image, std::uint32_t offset, std::uint32_t extent,
                      CodecState& codec, ListingState& state) {
  if (!state.microcode_file) state.microcode_file.emplace(kMicrocodeWorkFile);
  WorkFile capture(kCaptureFile);
  WorkFile decoded(kDecodedFile);
  if (!CopyToFile(image, offset, extent, kCaptureFile)) return;
  ConsoleFlush();
  if (!ExtractFirstModule(codec, kCaptureFile, kDecodedFile)) {
    // Undecodable, and its notice is out: the table lists none of its
    // updates, so its empty output still takes the place of an earlier one.
  }
  std::error_code ignored;  // not renamed: the table finds no updates
  std::filesystem::rename(kDecodedFile, kMicrocodeWorkFile, ignored);
}

void PrintHeading(const std::string& image_name) {
  ConsolePrintf("\n              ******** %12s BIOS component ********\n\n",
                PrintableName(image_name).c_str());
  ConsoleWrite(" No. Item-Name         Original-Size   Compressed-Size Original-File-Name \n");
  ConsoleWrite(std::string(80, '='));
  ConsoleEndFullRow();
}

void PrintSystemBiosRow(ImageFile& image, const ImageLayout& layout, ListingState& state) {
  std::uint32_t at = 0;
  if (layout.file_size >= kLargeImageSize)
    at = layout.first_module;
  else if (layout.chain_start == 0)
    at = layout.top_base;
  const ChainEntry entry = ReadChainEntry(image, at);
  const std::uint32_t extent = ListedSystemBiosExtent(entry);
  ConsolePrintf(" %2u. System BIOS     ", state.row);
  PrintRowTail(image, at, entry, extent);
  state.used = extent;
}

void WalkChain(ImageFile& image, const ImageLayout& layout, CodecState& codec,
               ListingState& state) {
  std::uint64_t offset = layout.chain_start;
  for (;;) {
    const ChainEntry entry = ReadChainEntry(image, static_cast<std::uint32_t>(offset));
    if (entry.erased || !entry.is_lh) return;
    // A module that wraps or runs past the end of the file is a damaged chain.
    const auto end = ModuleEnd(static_cast<std::uint32_t>(offset), entry);
    if (!end || *end > layout.file_size) return;
    const std::uint32_t extent = *end - static_cast<std::uint32_t>(offset);
    state.row = (state.row + 1) & 0xFFu;
    ConsolePrintf(" %2u. %s", state.row, ListingName(entry.module_id, entry.id_offset).c_str());
    PrintRowTail(image, static_cast<std::uint32_t>(offset), entry, extent);
    state.used += extent;
    if (entry.module_id == kMicrocodeModuleId) {
      state.microcode_size = entry.unpacked_size;
      CaptureMicrocode(image, static_cast<std::uint32_t>(offset), extent, codec, state);
    }
    offset = *end;
    if (offset + kWalkStopMargin >= layout.area_end) return;
  }
}

void PrintSpaceReport(const ImageLayout& layout, std::uint32_t system_bios, std::uint32_t used) {
  const std::uint32_t start = layout.file_size >= kLargeImageSize ? layout.first_module : 0;
  const std::uint32_t total =
      layout.chain_start == 0 ? system_bios + layout.area_end : layout.area_end - start;
  ConsoleWrite("\n  Total compress code space  = ");
  PrintSize(total);
  ConsoleWrite("\n");
  ConsoleWrite("  Total compressed code size = ");
  PrintSize(used);
  ConsoleWrite("\n");
  ConsoleWrite("  Remain compress code space = ");
  PrintSize(total - used);
  ConsoleWrite("\n");
}

}  // namespace

void ListComponents(const std::string& image_name, ImageFile& image, const ImageLayout& layout,
                    CodecState& codec) {
  ListingState state;
  PrintHeading(image_name);
  PrintSystemBiosRow(image, layout, state);
  const std::uint32_t system_bios = state.used;
  WalkChain(image, layout, codec, state);
  PrintSpaceReport(layout, system_bios, state.used);
  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  if (slot.rom_present) ConsoleWrite("\n ****** On Board VGA ROM In BootBlock ******\n");
  ListMicrocode(image, layout, state.microcode_size);
}

}  // namespace tolvex
