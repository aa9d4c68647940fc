// LocateLayout and the /D listing, with the microcode decode, over an image
// made from the input byte for byte: no crash, no hang, no write to the
// image. The listing's work files go to the scratch directory.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"
#include "image/layout.h"
#include "reports/list_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> bytes;  // kept: a fresh megabyte per input is slow
  tolvex::fuzz::ImageFromInput({data, size}, bytes);
  tolvex::ImageBytes image = tolvex::fuzz::MemoryImage(bytes, "fuzz.bin");
  {
    tolvex::fuzz::ScratchScope scope;
    const tolvex::ImageLayout layout = tolvex::LocateLayout(image);
    tolvex::CodecState codec;
    try {
      tolvex::ListComponents(image.name, image, layout, codec);
    } catch (const tolvex::FatalException&) {
      // A microcode module the codec refuses ends the run with its message.
    }
  }
  if (!tolvex::fuzz::StillImageOf({data, size}, image.bytes))
    tolvex::fuzz::Fault("the listing wrote to the image");
  return 0;
}
