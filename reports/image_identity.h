// Which BIOS an image is: the ID string and date its decoded System BIOS
// carries and the size of that module, as catalogues of many images list
// them. The string and date are read by ReadBiosIdentity, their one reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/bios_identity.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {

struct ImageIdentity {
  // The System BIOS module's unpacked size; nothing when the image has none.
  std::optional<std::uint32_t> system_bios_size;
  BiosIdentity bios;         // empty when there is no module or it does not decode
  std::string decode_error;  // the module is there but does not decode
};

// Finds and decodes the System BIOS module of the image.
ImageIdentity ReadImageIdentity(ImageBytes& image, const ImageLayout& layout, CodecState& codec);

}  // namespace tolvex
