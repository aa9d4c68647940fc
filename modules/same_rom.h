// Whether a module in a slot holds the ROM being added.
#pragma once

#include <cstdint>
#include <optional>

#include "base/slot_kinds.h"
#include "modules/prepare_payload.h"

namespace tolvex {

// Decodes the slot module at offset and compares it with the payload's ROM
// view: ISA ROMs byte for byte over the view, VGA and PCI ROMs by the device
// bytes of their PCI data. Nothing when the module cannot be decoded
// (unknown method). The decoded ROM is left as original.tmp.
std::optional<bool> HoldsSameRom(RunContext& run, std::uint32_t offset, std::uint32_t extent,
                                 SlotKind adding, const Payload& payload);

// Same comparison on bytes already decoded.
bool SameRom(SlotKind adding, const Payload& payload, std::span<const std::uint8_t> decoded);

}  // namespace tolvex
