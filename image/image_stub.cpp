// Placeholder until the image model lands.
#include "image/checksums.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "image/list_components.h"
#include "image/remove_module.h"

namespace tolvex {
// Answers the image calls with fixed results and touches none of their arguments: opening yields
// no image, reads return 0 and leave the buffer as it was, writes, flushes and removals report
// false, lookups return value-initialised results, and the checksum and listing calls do nothing.
std::optional<ImageFile> OpenImage(const std::string&) { return std::nullopt; }
std::size_t ReadAt(ImageFile&, std::uint64_t, std::span<std::uint8_t>) { return 0; }
bool WriteAt(ImageFile&, std::uint64_t, std::span<const std::uint8_t>) { return false; }
bool FlushImage(ImageFile&) { return false; }
ImageLayout LocateLayout(ImageFile&) { return {}; }
MarkerHit FindBootBlockMarker(ImageFile&, std::uint32_t) { return {}; }
VgaSlot FindBootBlockVgaSlot(ImageFile&, std::uint32_t, bool) { return {}; }
void WriteChecksums(ImageFile&, const ImageLayout&) {}
bool RemoveModule(ImageFile&, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
void ListComponents(const std::string&, ImageFile&, const ImageLayout&, CodecState&) {}
}  // namespace tolvex
