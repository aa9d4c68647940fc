// The /D listing: one row per module, the space report, the boot-block VGA
// notice and the microcode table. Only reads the image.
#include "image/list_components.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "base/kinds.h"
#include "base/work_file.h"
#include "base/work_file_names.h"
#include "image/boot_microcode_table.h"
#include "image/chain.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "lzh/extract.h"
#include "lzh/file_handle.h"
#include "microcode/microcode_listing.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kCopyPiece = 0x8000;
constexpr int kCompressedColumn = 40;
constexpr int kFileNameColumn = 56;
const std::string kCaptureFile(kExtractCopyFile);
const std::string kDecodedListing(kDecodedFile);
const std::string kMicrocodeWorkFile(kCpuWorkFile);

struct ListingState {
  unsigned row = 0;
  std::uint32_t used = 0;
  std::optional<WorkFile> microcode_file;  // CPU_FILE.STV, once a capture began
  std::vector<std::uint8_t> microcode;     // the last microcode module, decoded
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

bool CopyToFile(ImageFile& image, std::uint32_t offset, std::uint32_t count,
                const std::string& path) {
  const FileHandle out = CreateStream(path).stream;
  if (!out) return false;
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, count - done));
    ReadAt(image, offset + done, std::span<std::uint8_t>(piece.data(), n));
    WriteOrStop(piece.data(), n, out.get());
    done += n;
  }
  return true;
}

// The decoded module as the codec left it in CPU_FILE.STV, read as far as
// the file goes: the size comes from the module's header.
std::vector<std::uint8_t> ReadDecoded(std::uint32_t size) {
  std::vector<std::uint8_t> data;
  const FileHandle file = OpenFile(kMicrocodeWorkFile.c_str(), "rb");
  if (!file) return data;
  std::vector<std::uint8_t> piece(kCopyPiece);
  while (data.size() < size) {
    const std::size_t want = std::min<std::size_t>(piece.size(), size - data.size());
    const std::size_t got = ReadOrStop(piece.data(), want, file.get());
    data.insert(data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < want) break;
  }
  return data;
}

// Decodes the microcode module through CPU_FILE.STV for the microcode table.
// The capture's own files go when it ends; CPU_FILE.STV stays until the
// listing ends, a fatal codec error included. Where the work files cannot
// be made (a read-only directory) the module is decoded in memory instead.
void CaptureMicrocode(ImageFile& image, std::uint32_t offset, const ChainEntry& entry,
                      std::uint32_t extent, CodecState& codec, ListingState& state) {
  state.microcode.clear();
  if (!state.microcode_file) state.microcode_file.emplace(kMicrocodeWorkFile);
  WorkFile capture(kCaptureFile);
  WorkFile decoded(kDecodedListing);
  if (!CopyToFile(image, offset, extent, kCaptureFile)) {
    ModuleDecode in_memory = DecodeModuleBytes(ReadModuleBytes(image, offset, extent), codec);
    if (in_memory.data.size() > entry.unpacked_size) in_memory.data.resize(entry.unpacked_size);
    state.microcode = std::move(in_memory.data);
    return;
  }
  ConsoleFlush();
  char subject[64];
  std::snprintf(subject, sizeof subject, "decoding the microcode module at %05Xh of the image",
                offset);
  const Status extracted = WithFatalSubject(
      subject, [&] { return ExtractFirstModule(codec, kCaptureFile, kDecodedListing); });
  if (!extracted) {
    // Undecodable, and its notice is out: the table lists none of its
    // updates, so its empty output still takes the place of an earlier one.
  }
  std::error_code ignored;  // not renamed: the table finds no updates
  if (CheckReplaceable(kMicrocodeWorkFile))
    std::filesystem::rename(kDecodedListing, kMicrocodeWorkFile, ignored);
  state.microcode = ReadDecoded(entry.unpacked_size);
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

void PrintSystemBiosRow(ImageFile& image, const ImageLayout& layout, ListingState& state) {
  const ListedModule bios = ListedSystemBios(image, layout);
  state.used = bios.extent;
  // Erased flash, or bytes that are no module header, are never a row; the
  // space figures stay as they are computed.
  if (bios.entry.erased || !bios.entry.is_lh) return;
  ConsolePrintf(" %2u. System BIOS     ", state.row);
  PrintRowTail(image, bios.offset, bios.entry, bios.extent);
}

void WalkChain(ImageFile& image, const ImageLayout& layout, CodecState& codec,
               ListingState& state) {
  for (const ListedModule& m : ListedChain(image, layout)) {
    state.row = (state.row + 1) & 0xFFu;
    ConsolePrintf(" %2u. %s", state.row, ListingName(m.entry.module_id, m.entry.id_offset).c_str());
    PrintRowTail(image, m.offset, m.entry, m.extent);
    state.used += m.extent;
    if (m.entry.module_id == MicrocodeKind().module_id)
      CaptureMicrocode(image, m.offset, m.entry, m.extent, codec, state);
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

void ListComponents(const std::string& image_name, ImageFile& image, const ImageLayout& layout,
                    CodecState& codec) {
  ListingState state;
  PrintHeading(image_name);
  PrintLayoutProblem(layout);
  PrintSystemBiosRow(image, layout, state);
  const std::uint32_t system_bios = state.used;
  WalkChain(image, layout, codec, state);
  PrintSpaceReport(layout, system_bios, state.used);
  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  if (slot.rom_present) ConsoleWrite("\n ****** On Board VGA ROM In BootBlock ******\n");
  ListMicrocode(ReadBootMicrocodeTable(image, layout), state.microcode);
}

}  // namespace tolvex
