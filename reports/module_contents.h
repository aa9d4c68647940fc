// What the listings take from a module's decoded contents: their SHA-256,
// the facts of an option ROM, the BIOS ID string and date of a System BIOS,
// the bytes of a microcode module. Kept by the digest of the module's own
// bytes, so that a module met again (the same ROM or System BIOS in the next
// image of an archive) is not decoded again; only these facts are kept,
// never an image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/bios_identity.h"
#include "image/option_rom.h"
#include "lzh/codec.h"

namespace tolvex {

// Whether the caller needs the decoded bytes themselves (a microcode
// module's, which is small), or only the facts read from them.
enum class ContentsUse { kFacts, kBytes };

struct ModuleContents {
  std::string sha256;  // of the decoded contents; empty when they do not decode
  std::string packed_sha256;
  std::string decode_error;
  // When it decodes: the facts of the option ROM it may hold (for VGA, PCI
  // and ISA modules) and of a System BIOS (its ID string and date).
  std::optional<RomFacts> rom;
  BiosIdentity bios;
  bool has_data = false;  // data holds the decoded bytes (kBytes)
  std::vector<std::uint8_t> data;
};

// A caller that reads more of a module's decoded bytes than the facts kept
// here, from the same decode, and keeps what it read itself (a picture's
// bytes are too large to keep). read gets the bytes with the module's
// contents whenever the call decodes the module; a module met before is
// decoded again for it only when has_read says the caller no longer has
// what it read of those contents.
struct ContentsReader {
  std::function<bool(const ModuleContents& kept)> has_read;
  std::function<void(const ModuleContents& contents, std::span<const std::uint8_t> data)> read;
};

// The contents of the module whose own bytes (from its size byte, its
// extent) are given. The reference stays good until the next call.
const ModuleContents& ReadModuleContents(std::span<const std::uint8_t> module, ContentsUse use,
                                         CodecState& codec, const ContentsReader& reader = {});

}  // namespace tolvex
