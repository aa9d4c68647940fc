#include "modules/placement.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "lzh/module_header.h"
#include "modules/file_bytes.h"

namespace tolvex {

std::optional<SourceModule> ReadSourceModule(std::span<const std::uint8_t> first) {
  if (first.size() < kModuleIdOffset + 2) return std::nullopt;
  SourceModule module;
  module.header_size = first[kHeaderSizeOffset];
  const std::uint64_t extent =
      std::uint64_t{LoadLe32(first, kPackedSizeOffset)} + module.header_size + 3;
  if (extent > 0xFFFFFFFFu) return std::nullopt;
  module.extent = static_cast<std::uint32_t>(extent);
  return module;
}

void RewriteSlotHeader(std::span<std::uint8_t> header_bytes, std::uint16_t slot_id, bool isa,
                       std::uint16_t isa_address) {
  // Without an address the module keeps its own id_offset, and the sum
  // covers it as before.
  const bool address = isa && isa_address != 0;
  StoreLe16(header_bytes, kModuleIdOffset, slot_id);
  if (address) StoreLe16(header_bytes, kIdOffsetOffset, 0);
  const std::size_t h = header_bytes[kHeaderSizeOffset];
  // Taken after the new ID and the zeroed id_offset are stored, since it must match those; the
  // address goes in afterwards and is left out of it.
  header_bytes[kHeaderSumOffset] = HeaderSum(header_bytes.subspan(kMethodOffset, h));
  if (address) StoreLe16(header_bytes, kIdOffsetOffset, isa_address);
}

Status WriteModuleAt(ImageBytes& image, std::uint32_t offset, std::span<const std::uint8_t> source,
                     const SourceModule& module, const RewriteRequest& rewrite) {
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::uint32_t done = 0; done < module.extent;) {
    const std::size_t n = std::min<std::size_t>(kCopyPiece, module.extent - done);
    const std::size_t got =
        done < source.size() ? std::min<std::size_t>(n, source.size() - done) : 0;
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(done), got, piece.begin());
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(got),
              piece.begin() + static_cast<std::ptrdiff_t>(n), 0xFF);
    const std::span<std::uint8_t> bytes(piece.data(), n);
    // The first piece holds the whole header: the extent is at least H + 3
    // and a piece is longer than any header.
    if (done == 0 && rewrite.rewrite)
      RewriteSlotHeader(bytes, rewrite.slot_id, rewrite.isa, rewrite.isa_address);
    if (Status written = WriteAt(image, std::uint64_t{offset} + done, bytes); !written)
      return written;
    done += static_cast<std::uint32_t>(n);
  }
  return Ok();
}

}  // namespace tolvex
