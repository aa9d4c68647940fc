// The one reader of the family's logo files, for every program and report
// that shows one: the two LogoBitmap forms, text cells, the emblem alone and
// the tagged 256-colour BMP, told apart by ShapeOfLogoFile, as colour
// indices and the colour map the board draws them with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/convert/logo_form.h"
#include "pictures/picture.h"

namespace tolvex {

using ColourEntry = std::array<std::uint16_t, 3>;  // red, green, blue, 0 to 65,535

struct LogoPixels {
  PictureForm form = PictureForm::kBitmap256;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits_per_sample = 8;    // 8 for 256 colours, 4 for 16
  std::vector<std::uint8_t> pixels;     // a colour index per pixel, top row first
  std::vector<ColourEntry> colour_map;  // 1 << bits_per_sample entries
};

struct LogoReading {
  LogoPixels logo;
  std::string problem;  // empty when the logo was read
};

// A whole logo file's bytes. A file of no form is refused, saying what its
// header would need.
LogoReading ReadLogo(std::span<const std::uint8_t> bytes);

// The logo in the colours the board shows it in.
Picture LogoToPicture(const LogoPixels& logo);

}  // namespace tolvex
