// orbm2tiff's whole run, its main compiled in under another name, on a logo
// file made of the input, in the scratch directory: the exit status is 0
// exactly when the TIFF is there and libtiff reads it with the logo's size,
// and a failed run leaves no TIFF and no temporary file behind. The first
// byte picks the words: the logo and the TIFF, the logo alone (the usage
// text), --version or --help.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fatal.h"
#include "fuzz/support/quiet_tiff.h"
#include "fuzz/support/scratch_files.h"

#define main orbm2tiff_main
#include "logo2tiff/main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvex::fuzz::QuietTiff();
  if (size < 1) return 0;
  tolvex::fuzz::ScratchScope scope;
  const std::string in = tolvex::fuzz::ScratchPath("in.orbm");
  const std::string out = tolvex::fuzz::ScratchPath("out.tiff");
  if (!tolvex::fuzz::WriteBytes(in, {data + 1, size - 1})) return 0;
  // 0: the logo alone; 1, 2: an option alone; else the logo and the TIFF.
  const int form = data[0] % 4;
  std::string words[] = {"orbm2tiff", form == 1 ? "--version" : form == 2 ? "--help" : in, out};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  const int argc = form < 3 ? 2 : 3;
  const int status = orbm2tiff_main(argc, argv);

  const std::vector<std::string> left = tolvex::fuzz::ScratchEntries();
  const bool tiff = std::find(left.begin(), left.end(), "out.tiff") != left.end();
  if (left.size() != (tiff ? 2u : 1u)) tolvex::fuzz::Fault("the run left a temporary file behind");
  if (form == 1 || form == 2) {
    if (status != 0 || tiff)
      tolvex::fuzz::Fault("%s: status %d, a TIFF: %d", argv[1], status, tiff);
    return 0;
  }
  if ((status == 0) != tiff) tolvex::fuzz::Fault("status %d, a TIFF: %d", status, tiff);
  if (argc != 3 && status != 5) tolvex::fuzz::Fault("no usage text for the logo alone");
  if (status == 0) {
    const orbm2tiff::LogoRead read = orbm2tiff::ReadLogoFile(in);
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    if (tif == nullptr) tolvex::fuzz::Fault("the TIFF does not open");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    if (width != read.logo.width || height != read.logo.height)
      tolvex::fuzz::Fault("the TIFF is %ux%u, the logo %ux%u", width, height, read.logo.width,
                          read.logo.height);
  }
  return 0;
}
