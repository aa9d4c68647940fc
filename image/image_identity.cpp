#include "image/image_identity.h"

#include "image/listing_walk.h"
#include "image/module_decode.h"

namespace tolvex {

ImageIdentity IdentityOf(std::uint32_t system_bios_size,
                         std::optional<std::span<const std::uint8_t>> decoded) {
  ImageIdentity identity;
  identity.system_bios_size = system_bios_size;
  if (decoded) identity.bios = ReadBiosIdentity(*decoded);
  return identity;
}

ImageIdentity ReadImageIdentity(ImageFile& image, const ImageLayout& layout, CodecState& codec) {
  ImageIdentity identity;
  if (layout.foreign) return identity;
  const ListedModule bios = ListedSystemBios(image, layout);
  if (bios.entry.erased || !bios.entry.is_lh) return identity;
  const ModuleDecode decoded = DecodeModuleBytes(ReadOwnBytes(image, bios), codec);
  if (!decoded.error.empty()) {
    identity = IdentityOf(bios.entry.unpacked_size, std::nullopt);
    identity.decode_error = decoded.error;
    return identity;
  }
  return IdentityOf(bios.entry.unpacked_size, std::span<const std::uint8_t>(decoded.data));
}

}  // namespace tolvex
