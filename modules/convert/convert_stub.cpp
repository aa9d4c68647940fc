// Placeholder until the conversions land.
#include "modules/convert/convert.h"

namespace tolvex {
int ConvertBitmap(const std::string&, const std::string&, BitmapMode, std::uint8_t) { return 0; }
void ConvertText(const std::string&, const std::string&) {}
}  // namespace tolvex
