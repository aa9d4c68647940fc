#include "modules/space_message.h"

#include "base/console.h"

namespace tolvex {

void ReportNoSpace(const RunContext& run, std::optional<std::uint64_t> overflow) {
  if (overflow)
    ConsoleHighlightf("%s have not enough space for adding ROM. (Over %04llXh bytes)",
                      run.image_name.c_str(), static_cast<unsigned long long>(*overflow));
  else
    ConsoleHighlightf("%s have not enough space for adding ROM.", run.image_name.c_str());
  ConsoleWrite("\n\n");
}

}  // namespace tolvex
