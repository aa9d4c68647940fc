// LocateLayout and the /D listing over arbitrary image bytes (128 KB to 1 MB):
// no crash, no hang, no write to the image.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/console.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "image/list_components.h"
#include "lzh/fatal_error.h"

namespace {

constexpr std::size_t kMinImage = 0x20000;
constexpr std::size_t kMaxImage = 0x100000;

// The input is laid over erased flash; its first byte picks the size.
std::vector<std::uint8_t> ImageOf(const std::uint8_t* data, std::size_t size) {
  static constexpr std::size_t kSizes[] = {0x20000, 0x40000, 0x80000, 0x100000};
  const std::size_t image_size = size == 0 ? kMinImage : kSizes[data[0] % 4];
  std::vector<std::uint8_t> image(image_size, 0xFF);
  // Small inputs go to the start (the System BIOS and the chain) and to the top (the boot block).
  const std::size_t n = std::min(size, image_size / 2);
  std::copy(data, data + n, image.begin());
  const std::size_t top = std::min(size - n, std::size_t{kMinImage});
  std::copy(data + n, data + n + top, image.end() - static_cast<std::ptrdiff_t>(kMinImage));
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("fuzz-image-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
    tolvex::ConsoleUse(std::fopen("/dev/null", "w"), tolvex::ConsoleMode{});
    return path;
  }();
  const auto bytes = ImageOf(data, size);
  if (bytes.size() > kMaxImage) return 0;
  {
    std::FILE* f = std::fopen("fuzz.bin", "wb");
    if (f == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto image = tolvex::OpenImage("fuzz.bin");
  if (!image) return 0;
  const tolvex::ImageLayout layout = tolvex::LocateLayout(*image);
  tolvex::CodecState codec;
  // A microcode module with a bad stream is a fatal codec error: the
  // listing stops as the tool's run would.
  try {
    tolvex::ListComponents("fuzz.bin", *image, layout, codec);
  } catch (const tolvex::FatalException&) {
  }
  return 0;
}
