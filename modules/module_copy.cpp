/*
 * Copies one module from the image to a new file in pieces and, on the way, zeroes id_offset where
 * the header sum needs that. CopyModuleToFile passes the first piece through ClearIdOffsetForSum
 * before writing it, so the file gets the changed header while the image is only read.
 */
#include "modules/module_copy.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "base/checked_io.h"
#include "lzh/file_handle.h"
#include "lzh/module_header.h"
#include "modules/file_bytes.h"

namespace tolvex {
namespace {

bool SumHolds(std::span<const std::uint8_t> header_bytes) {
  const std::size_t h = header_bytes[kHeaderSizeOffset];
  if (header_bytes.size() < h + 2) return false;
  return header_bytes[kHeaderSumOffset] == HeaderSum(header_bytes.subspan(kMethodOffset, h));
}

}  // namespace

void ClearIdOffsetForSum(std::span<std::uint8_t> header_bytes) {
  if (header_bytes.size() < kModuleIdOffset || SumHolds(header_bytes)) return;
  const std::uint16_t kept = LoadLe16(header_bytes, kIdOffsetOffset);
  StoreLe16(header_bytes, kIdOffsetOffset, 0);
  // Zero stays only when it makes the sum hold; otherwise the old value goes back, so a header
  // that is wrong in another way is copied unchanged.
  if (!SumHolds(header_bytes)) StoreLe16(header_bytes, kIdOffsetOffset, kept);
}

Status CopyModuleToFile(ImageFile& image, std::uint32_t offset, std::uint32_t extent,
                        const std::string& path) {
  NewStream made = CreateStream(path);
  if (!made.stream) return made.status;
  FileHandle out = std::move(made.stream);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::uint32_t done = 0; done < extent;) {
    const std::size_t n = std::min<std::size_t>(kCopyPiece, extent - done);
    const std::span<std::uint8_t> bytes(piece.data(), n);
    ReadAt(image, std::uint64_t{offset} + done, bytes);
    if (done == 0) ClearIdOffsetForSum(bytes);
    WriteOrStop(bytes.data(), n, out.get());
    done += static_cast<std::uint32_t>(n);
  }
  // release() gives up ownership first, so out does not close the stream a second time.
  CloseOrStop(out.release());
  return Ok();
}

}  // namespace tolvex
