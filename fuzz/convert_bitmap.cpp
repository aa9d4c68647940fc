// Feeds arbitrary bytes to ConvertBitmap as a BMP file, in both modes. The
// first byte picks the option bits so that every reservation path is reached.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modules/convert/convert.h"

namespace {

std::string TempPath(const char* role) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz-convert-" + std::to_string(getpid()) +
         "-" + role;
}

}  // namespace

// The converter's refusals go to standard output; libFuzzer reports on
// standard error, so the messages are dropped.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = TempPath("in.bmp");
  static const std::string output = TempPath("out.orbm");
  const std::uint8_t options = size > 0 ? data[0] : 0;
  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  tolvex::ConvertBitmap(input, output, tolvex::BitmapMode::kLogo, options);
  tolvex::ConvertBitmap(input, output, tolvex::BitmapMode::kEpa, options & 0xFE);
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}
