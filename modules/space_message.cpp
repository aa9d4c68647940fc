/*
 * Words the messages for changes that are refused for lack of space or because of unknown data.
 */
#include "modules/space_message.h"

#include <cstdio>

#include "base/console.h"

namespace tolvex {

// Without an overflow the byte count is left out; an overflow of 300 prints as "Over 012Ch bytes".
void ReportNoSpace(const RunContext& run, std::optional<std::uint64_t> overflow) {
  if (overflow)
    ConsoleHighlightf("%s have not enough space for adding ROM. (Over %04llXh bytes)",
                      run.image_name.c_str(), static_cast<unsigned long long>(*overflow));
  else
    ConsoleHighlightf("%s have not enough space for adding ROM.", run.image_name.c_str());
  ConsoleWrite("\n\n");
}

std::string UnknownDataText(std::uint32_t at) {
  char text[64];
  std::snprintf(text, sizeof text, "unknown data at %05Xh after the last module", at);
  return text;
}

}  // namespace tolvex
