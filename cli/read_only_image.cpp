/*
 * Reads an image for callers that need no error text, complaining with name and reason on failure.
 */
#include "cli/read_only_image.h"

#include "cli/complaint.h"
#include "image/image_on_disk.h"

namespace tolvex {

std::optional<ImageFile> ReadImageOrSayWhy(const std::string& image_name) {
  std::string problem;
  std::optional<ImageFile> image = ReadImageFile(image_name, problem);
  if (!image) Complain(image_name + ": " + problem);
  return image;
}

}  // namespace tolvex
