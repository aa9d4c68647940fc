// The add walk: the new module replaces the modules it supersedes and goes
// to the end of the chain.
#pragma once

#include <cstdint>

#include "modules/prepare_payload.h"

namespace tolvex {

// What the new module becomes: its kind (for the slots and the "/err"
// report), its module ID and, for an ISA ROM, its segment.
struct AddTarget {
  std::uint8_t kind = 0;
  std::uint16_t module_id = 0;
  std::uint16_t isa_address = 0;
};

inline AddTarget AddTargetOf(const OptionState& option) {
  return {option.kind, option.module_id, option.isa_address};
}

// Inserts the payload's module.
LoopStep InsertModule(const AddTarget& target, const Payload& payload, RunContext& run);

}  // namespace tolvex
