// What the listings take from a module's decoded contents: their SHA-256,
// the facts of an option ROM, the BIOS ID string and date of a System BIOS,
// the bytes of a microcode module. Kept by the digest of the module's own
// bytes, so that a module met again (the same ROM or System BIOS in the next
// image of an archive) is not decoded again; only these facts are kept,
// never an image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/bios_identity.h"
#include "image/option_rom.h"
#include "lzh/codec.h"

namespace tolvex {

// What is read from the decoded bytes besides their digest.
enum class ContentsUse {
  kDigestOnly,
  kRom,         // a VGA, PCI or ISA module
  kSystemBios,  // the BIOS ID string and date
  kMicrocode,   // the decoded bytes themselves (an update module is small)
};

struct ModuleContents {
  std::string sha256;  // of the decoded contents; empty when they do not decode
  std::string packed_sha256;
  std::string decode_error;
  std::optional<RomFacts> rom;     // kRom, when it decodes
  BiosIdentity bios;               // kSystemBios, when it decodes
  std::vector<std::uint8_t> data;  // kMicrocode, when it decodes
};

// The contents of the module whose own bytes (from its size byte, its
// extent) are given. The reference stays good until the next call.
const ModuleContents& ReadModuleContents(std::span<const std::uint8_t> module, ContentsUse use,
                                         CodecState& codec);

}  // namespace tolvex
