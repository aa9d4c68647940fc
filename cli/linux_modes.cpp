#include "cli/linux_modes.h"

#include "cli/help_text.h"

namespace tolvex {
namespace {

constexpr int kBadOptionStatus = 2;

}  // namespace

std::optional<int> RunLinuxMode(const LongOptions& options, const std::vector<std::string>&,
                                char* const*) {
  if (!options.error.empty()) {
    PrintLongOptionError(options);
    return kBadOptionStatus;
  }
  if (options.help) {
    PrintHelp();
    return 0;
  }
  if (options.version) {
    PrintVersion();
    return 0;
  }
  return std::nullopt;
}

}  // namespace tolvex
