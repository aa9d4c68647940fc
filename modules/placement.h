// Writing the new module at the end of the chain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "modules/prepare_payload.h"

namespace tolvex {

struct SourceModule {
  std::uint8_t header_size = 0;  // H
  std::uint32_t extent = 0;      // packed_size + H + 3
};

// H and the extent of the module that bytes start with; nothing when they
// hold no header or its extent wraps.
std::optional<SourceModule> ReadSourceModule(std::span<const std::uint8_t> bytes);

// Gives the header its slot ID: module_id = slot_id and a fresh header sum.
// For ISA with an address the sum is made with id_offset 0 and then the
// address goes into id_offset, so the sum holds again once it is cleared.
void RewriteSlotHeader(std::span<std::uint8_t> header_bytes, std::uint16_t slot_id, bool isa,
                       std::uint16_t isa_address);

struct RewriteRequest {
  bool rewrite = false;
  std::uint16_t slot_id = 0;
  bool isa = false;
  std::uint16_t isa_address = 0;
};

// Writes exactly the module's extent at offset, the header patched as asked.
// Past the end of the bytes 0xFF is written. Fails on a failed write.
Status WriteModuleAt(ImageBytes& image, std::uint32_t offset, std::span<const std::uint8_t> bytes,
                     const SourceModule& module, const RewriteRequest& rewrite);

}  // namespace tolvex
