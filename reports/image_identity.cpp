/*
 * Copies the identity out of the System BIOS module's contents. A foreign layout, erased flash or
 * no module header gives an empty identity; a module that does not decode still gives its size,
 * beside the error.
 */
#include "reports/image_identity.h"

#include "image/listing_walk.h"
#include "reports/module_contents.h"

namespace tolvex {

ImageIdentity ReadImageIdentity(ImageBytes& image, const ImageLayout& layout, CodecState& codec) {
  ImageIdentity identity;
  if (layout.foreign) return identity;
  const ChainLink bios = ListedSystemBios(image, layout);
  if (bios.entry.erased || !bios.entry.is_lh) return identity;
  const ModuleContents& contents =
      ReadModuleContents(ReadOwnBytes(image, bios), ContentsUse::kFacts, codec);
  identity.system_bios_size = bios.entry.unpacked_size;
  identity.bios = contents.bios;
  identity.decode_error = contents.decode_error;
  return identity;
}

}  // namespace tolvex
