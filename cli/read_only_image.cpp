#include "cli/read_only_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/complaint.h"
#include "disk/image_on_disk.h"

namespace tolvex {
namespace {

// The whole of standard input, up to one byte more than an image may hold.
std::optional<ImageBytes> ReadStandardInput(std::string& problem) {
  if (isatty(STDIN_FILENO) != 0) {
    problem = "standard input is a terminal; send the image through a pipe or a file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kChunk = 1 << 16;
  while (bytes.size() <= kMaxImageBytes) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kChunk);
    const ssize_t got = read(STDIN_FILENO, bytes.data() + have, kChunk);
    if (got < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    if (got < 0) {
      problem = std::string("standard input: ") + std::strerror(errno);
      return std::nullopt;
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (bytes.size() > kMaxImageBytes) {
    problem = "larger than 16 MB, which no image of this family is";
    return std::nullopt;
  }
  if (bytes.empty()) {
    problem = "is empty";
    return std::nullopt;
  }
  return ImageInMemory(std::move(bytes), std::string(kStandardInputImage));
}

}  // namespace

std::optional<ImageBytes> ReadImageOrProblem(const std::string& image_name, std::string& problem) {
  return image_name == kStandardInputImage ? ReadStandardInput(problem)
                                           : ReadImageFile(image_name, problem);
}

std::optional<ImageBytes> ReadImageOrSayWhy(const std::string& image_name) {
  std::string problem;
  std::optional<ImageBytes> image = ReadImageOrProblem(image_name, problem);
  if (!image) Complain(image_name + ": " + problem);
  return image;
}

}  // namespace tolvex
