/*
 * Decides whether a module already in the image matches the ROM being added. HoldsSameRom copies
 * the module to a work file, decodes that into a second file and hands the start of the result to
 * SameRom, which picks the comparison by slot kind.
 */
#include "modules/same_rom.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/fatal_error.h"
#include "base/work_file.h"
#include "base/work_file_names.h"
#include "lzh/extract.h"
#include "modules/file_bytes.h"
#include "modules/module_copy.h"
#include "modules/rom_checks.h"

namespace tolvex {

bool SameRom(SlotKind adding, const Payload& payload, std::span<const std::uint8_t> decoded) {
  if (adding == SlotKind::kIsa) {
    const std::size_t n = payload.rom_view.size();
    // The size test must come first, as std::equal reads as many decoded bytes as the view has.
    // Extra decoded bytes are ignored: a 512-byte view matches a 32768-byte module that starts
    // with the same 512 bytes.
    return decoded.size() >= n &&
           std::equal(payload.rom_view.begin(), payload.rom_view.end(), decoded.begin());
  }
  return SamePciDevice(decoded, PciDataOffset(decoded), payload.rom_view, payload.pci_data_offset);
}

std::optional<bool> HoldsSameRom(RunContext& run, std::uint32_t offset, std::uint32_t extent,
                                 SlotKind adding, const Payload& payload) {
  const WorkFile copy{std::string(kSlotCopyFile)};
  if (!CopyModuleToFile(run.image, offset, extent, copy.path())) return std::nullopt;
  char subject[64];
  std::snprintf(subject, sizeof subject, "decoding the slot module at %05Xh of the image", offset);
  const Status decoded = WithFatalSubject(subject, [&] {
    return ExtractFirstModule(run.codec, copy.path(), std::string(kDecodedFile));
  });
  if (!decoded) return std::nullopt;
  const std::vector<std::uint8_t> rom = ReadFilePrefix(std::string(kDecodedFile), kRomViewMax);
  return SameRom(adding, payload, rom);
}

}  // namespace tolvex
