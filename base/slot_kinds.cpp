/*
 * Translates between kind codes, module IDs and the characters that name a slot. SlotCharacter and
 * SlotOffsetOfChoice are inverses for offsets within a range, so a change to the lettering of one
 * must be made in the other too.
 */
#include "base/slot_kinds.h"

#include "base/kinds.h"

namespace tolvex {

std::optional<SlotRange> SlotRangeOfKind(std::uint8_t kind_code) {
  switch (kind_code) {
    case kVga:
      return kVgaSlots;
    case kPci:
    case kNcr:
    case kAha:
      return kPciSlots;
    case kIsa:
      return kIsaSlots;
    default:
      return std::nullopt;
  }
}

std::optional<SlotRange> SlotRangeOfModuleId(std::uint16_t module_id) {
  // The three ranges don't overlap, so at most one fits and their order doesn't matter.
  for (const SlotRange& range : {kVgaSlots, kPciSlots, kIsaSlots})
    if (InRange(range, module_id)) return range;
  return std::nullopt;
}

char SlotCharacter(SlotKind kind, unsigned slot_offset) {
  switch (kind) {
    case SlotKind::kVga:
      return static_cast<char>('1' + slot_offset);
    case SlotKind::kPci:
      return static_cast<char>('A' + slot_offset);
    case SlotKind::kIsa:
      break;
  }
  // Offset 3 (40A3h) gives 'D'; offset 4 (40A4h) starts the digits with '1'.
  if (slot_offset < kIsaDigitSlots) return static_cast<char>('A' + slot_offset);
  return static_cast<char>('1' + (slot_offset - kIsaDigitSlots));
}

std::optional<unsigned> SlotOffsetOfChoice(SlotKind kind, char choice) {
  const bool digit = choice >= '1' && choice <= '6';
  const bool upper = choice >= 'A' && choice <= 'Z';
  const bool lower = choice >= 'a' && choice <= 'z';
  switch (kind) {
    case SlotKind::kVga:
      if (digit) return static_cast<unsigned>(choice - '1');
      return std::nullopt;
    case SlotKind::kPci:
      break;
    case SlotKind::kIsa:
      // Digits follow the four lettered slots: '2' gives 4 + 1 = 5, which is 40A5h.
      if (digit) return kIsaDigitSlots + static_cast<unsigned>(choice - '1');
      break;
  }
  if (upper) return static_cast<unsigned>(choice - 'A');
  if (lower) return static_cast<unsigned>(choice - 'a');
  return std::nullopt;
}

}  // namespace tolvex
