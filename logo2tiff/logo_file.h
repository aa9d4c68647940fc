// The logo files of the family read from a file by name, in any of their
// forms (modules/convert/logo_reader.h tells them apart and reads them).
#pragma once

#include <string>

#include "modules/convert/logo_reader.h"

namespace orbm2tiff {

using Logo = tolvex::LogoPixels;
using LogoForm = tolvex::PictureForm;
using ColourEntry = tolvex::ColourEntry;

struct LogoRead {
  Logo logo;
  std::string problem;  // empty when the logo was read
};

// Reads a whole logo file (a regular file). A size that fits no form
// exactly is refused.
LogoRead ReadLogoFile(const std::string& path);

}  // namespace orbm2tiff
