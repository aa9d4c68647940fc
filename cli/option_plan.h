// What one option word and the arguments after it ask for, decided from the
// words alone before anything is opened or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kinds.h"

namespace tolvex {

enum class OptionAction {
  kStop,            // not an option word, or "/btvga" on an image without banks
  kParameterError,  // a bad "/other" text or group number: `message` says which
  kDisplay,
  kRelease,
  kExtract,
  kAdd,
};

struct OptionPlan {
  OptionAction action = OptionAction::kStop;
  std::uint8_t word_kind = kNoKind;  // the option word's own kind
  std::uint8_t kind = kNoKind;       // /ncr and /aha are added as /pci
  std::uint16_t module_id = kNoModuleId;
  std::string module_id_text;
  std::string message;  // for kParameterError, and for a bad "/isa" address
  bool default_file_mode = true;
  std::string rom_file_name;  // empty in default-file mode
  bool isa_address_bad = false;
  std::uint16_t isa_address = 0;
  std::size_t consumed = 1;  // arguments this option takes, its word included
};

struct OptionWord {
  std::string_view word;  // as looked up: "/group" for the first word "/group5"
  // The run's group number; nothing when the first option word named no row.
  std::optional<int> group_number = 0;
  bool banked_image = false;
};

// Plans the option whose word stands at args[index].
OptionPlan PlanOption(const std::vector<std::string>& args, std::size_t index,
                      const OptionWord& option_word);

}  // namespace tolvex
