// A BMP converted for the image it goes into: a logo the image's own BIOS
// draws, with the signature, number of colours and (for EPA logos) the form
// of the image's own picture modules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modules/convert/convert_bitmap.h"
#include "modules/run_state.h"

namespace tolvex {

enum class LogoArchive {
  kMade,     // the archive holds the converted logo
  kNone,     // no archive (the no-module report follows)
  kRefused,  // refused, reported and counted already
  kEndLoop,  // the picture could not be converted (counted): the option loop ends
};

struct BitmapSource {
  std::string path;                        // the BMP
  std::optional<std::string> stored_name;  // none: the work file's own name
  BitmapMode mode = BitmapMode::kLogo;
  std::uint8_t options = 0;
};

LogoArchive MakeLogoArchive(const OptionState& option, RunContext& run, const BitmapSource& source);

}  // namespace tolvex
