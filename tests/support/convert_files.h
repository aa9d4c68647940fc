// The picture and text conversions from file to file, for tests that keep
// their pictures and texts as files: the logo file holds what the
// conversion gave (nothing when it refused); a refused text makes no
// document file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/convert/convert_text.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {

inline std::optional<unsigned> ConvertBitmapFile(
    const std::string& in, const std::string& out, BitmapMode mode, std::uint8_t options,
    std::string_view signature = kDefaultLogoSignature) {
  std::vector<std::uint8_t> logo;
  const std::optional<unsigned> result =
      ConvertBitmap(ReadFileBytes(in), in, logo, mode, options, signature);
  WriteFileBytes(out, logo);
  return result;
}

inline Status ConvertTextFile(const std::string& in, const std::string& out) {
  std::vector<std::uint8_t> document;
  Status converted = ConvertText(ReadFileBytes(in), document);
  if (converted) WriteFileBytes(out, document);
  return converted;
}

}  // namespace tolvex::test
