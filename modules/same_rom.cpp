#include "modules/same_rom.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/fatal_error.h"
#include "base/work_file_names.h"
#include "image/module_decode.h"
#include "lzh/module_codec.h"
#include "modules/left_files.h"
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
  char subject[64];
  std::snprintf(subject, sizeof subject, "the slot module at %05Xh of the image", offset);
  DecodedModule decoded = DecodeModule(run.codec, ReadModuleBytes(run.image, offset, extent));
  const Status taken = WithFatalSubject(std::string("decoding ") + subject,
                                        [&] { return RequireDecodedData(decoded, subject); });
  // The ROM last compared stays for the user as original.tmp.
  LeaveFile(run, std::string(kDecodedFile), taken ? decoded.data : std::vector<std::uint8_t>());
  if (!taken) return std::nullopt;
  if (decoded.data.size() > kRomViewMax) decoded.data.resize(kRomViewMax);
  return SameRom(adding, payload, decoded.data);
}

}  // namespace tolvex
