// The three kinds that own a range of module IDs (slots): VGA, PCI and ISA.
#pragma once

#include <cstdint>
#include <optional>

namespace tolvex {

inline constexpr std::uint16_t kFirstSlotId = 0x4080;  // slot index 0
inline constexpr std::uint16_t kLastSlotId = 0x40A7;

enum class SlotKind { kVga, kPci, kIsa };

struct SlotRange {
  SlotKind kind = SlotKind::kVga;
  std::uint16_t first_id = 0;
  std::uint16_t last_id = 0;
};

inline constexpr SlotRange kVgaSlots{SlotKind::kVga, 0x4080, 0x4085};
inline constexpr SlotRange kPciSlots{SlotKind::kPci, 0x4086, 0x409F};
inline constexpr SlotRange kIsaSlots{SlotKind::kIsa, 0x40A0, 0x40A7};
inline constexpr std::uint16_t kIsaDigitSlots = 4;  // 40A0h-40A3h are letters, then digits

// The slot range of an option's kind code (after /ncr and /aha became /pci).
std::optional<SlotRange> SlotRangeOfKind(std::uint8_t kind_code);

inline bool InRange(const SlotRange& range, std::uint16_t module_id) {
  return module_id >= range.first_id && module_id <= range.last_id;
}

inline bool IsSlotModuleId(std::uint16_t module_id) {
  return module_id >= kFirstSlotId && module_id <= kLastSlotId;
}

// The slot range a module ID lies in, or nothing outside 4080h-40A7h.
std::optional<SlotRange> SlotRangeOfModuleId(std::uint16_t module_id);

// The character that names slot offset v (module ID - first ID of the range)
// in menus and messages.
char SlotCharacter(SlotKind kind, unsigned slot_offset);

// The slot offset a menu answer names, or nothing for an answer that is no
// choice.
std::optional<unsigned> SlotOffsetOfChoice(SlotKind kind, char choice);

}  // namespace tolvex
