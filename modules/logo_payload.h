// A BMP converted for the image it goes into: a logo the image's own BIOS
// draws, with the signature, number of colours and (for EPA logos) the form
// of the image's own picture modules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/convert/convert_bitmap.h"
#include "modules/run_state.h"

namespace tolvex {

enum class LogoArchive {
  kMade,     // the module holds the converted logo
  kNone,     // no module (the no-module report follows)
  kRefused,  // refused, reported and counted already
  kEndLoop,  // the picture could not be converted (counted): the option loop ends
};

struct BitmapSource {
  std::span<const std::uint8_t> bmp;       // the picture file's bytes
  std::string name;                        // the file they came from, for the messages
  std::optional<std::string> stored_name;  // none: kConvertedPictureName
  BitmapMode mode = BitmapMode::kLogo;
  std::uint8_t options = 0;
};

// The logo of the picture, compressed into module (see CompressPayload).
LogoArchive MakeLogoArchive(const OptionState& option, RunContext& run, const BitmapSource& source,
                            std::vector<std::uint8_t>& module);

}  // namespace tolvex
