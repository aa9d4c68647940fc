// logo-preview: the converter's logo reader for the page's previews. Reads a
// logo file of any form orbm2tiff knows and writes its pixels as an RGBA PAM
// picture (what a canvas draws), with the form and size on standard output.
// The colours are the TIFF's colour map, each 16-bit value taken to 8 bits.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "logo2tiff/logo_file.h"
#include "modules/convert/logo_form.h"

namespace {

using orbm2tiff::Logo;

std::uint8_t EightBits(std::uint16_t value) {
  return static_cast<std::uint8_t>((value + 128) / 257);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool WritePam(const Logo& logo, const char* path) {
  std::vector<std::uint8_t> rgba(logo.pixels.size() * 4);
  for (std::size_t i = 0; i < logo.pixels.size(); ++i) {
    const std::uint8_t index = logo.pixels[i];
    const orbm2tiff::ColourEntry colour =
        index < logo.colour_map.size() ? logo.colour_map[index] : orbm2tiff::ColourEntry{};
    for (std::size_t c = 0; c < 3; ++c) rgba[4 * i + c] = EightBits(colour[c]);
    rgba[4 * i + 3] = 0xFF;
  }
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path, "wb"));
  if (!out) return false;
  std::fprintf(out.get(),
               "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
               logo.width, logo.height);
  return std::fwrite(rgba.data(), 1, rgba.size(), out.get()) == rgba.size() &&
         std::fflush(out.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: logo-preview LOGO OUT.pam\n", stderr);
    return 5;
  }
  const orbm2tiff::LogoRead read = orbm2tiff::ReadLogoFile(argv[1]);
  if (!read.problem.empty()) {
    std::fprintf(stderr, "logo-preview: %s\n", read.problem.c_str());
    return 1;
  }
  if (!WritePam(read.logo, argv[2])) {
    std::fprintf(stderr, "logo-preview: %s: cannot write\n", argv[2]);
    return 1;
  }
  std::printf("%s, %u x %u\n", std::string(tolvex::PictureFormName(read.logo.form)).c_str(),
              read.logo.width, read.logo.height);
  return 0;
}
