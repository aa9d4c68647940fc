// orbm2tiff's logo reader on arbitrary file bytes: a logo it accepts has
// exactly the pixels its width and height call for.
#include <cstdint>

#include "fuzz/support/fatal.h"
#include "fuzz/support/scratch_files.h"
#include "logo2tiff/logo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvex::fuzz::ScratchScope scope;
  if (!tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath("in.orbm"), {data, size})) return 0;
  const orbm2tiff::LogoRead read = orbm2tiff::ReadLogoFile("in.orbm");
  if (read.problem.empty() &&
      read.logo.pixels.size() != std::uint64_t{read.logo.width} * read.logo.height)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  return 0;
}
