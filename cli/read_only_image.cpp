#include "cli/read_only_image.h"

#include "base/console.h"
#include "image/chain.h"
#include "image/image_on_disk.h"

namespace tolvex {

std::optional<ImageFile> ReadImageOrSayWhy(const std::string& image_name) {
  std::string problem;
  std::optional<ImageFile> image = ReadImageFile(image_name, problem);
  if (!image) {
    ConsoleFlush();
    ConsolePrintf(ConsoleStream::kErr, "tolvex: %s: %s\n", PrintableName(image_name).c_str(),
                  PrintableName(problem).c_str());
  }
  return image;
}

}  // namespace tolvex
