#include "cli/option_plan.h"

#include <cstdio>

#include "base/slot_kinds.h"
#include "cli/parameters.h"

namespace tolvex {
namespace {

// An ISA ROM with a segment takes the lettered slots, one without the digits.
constexpr std::uint16_t kIsaAddressedId = kIsaSlots.first_id;
constexpr std::uint16_t kIsaUnaddressedId = kIsaSlots.first_id + kIsaDigitSlots;

std::string ParameterError(std::string_view parameter) {
  return "Input parameter " + std::string(parameter) + " error.";
}

std::string HexIdText(std::uint16_t module_id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:0", module_id);
  return text;
}

// Fills the module ID from the kind; false when the option cannot start.
bool ChooseModuleId(const std::vector<std::string>& args, std::size_t& next,
                    const OptionWord& option_word, OptionPlan& plan) {
  const ModuleKind* row = KindByCode(plan.word_kind);
  if (row == nullptr) return false;
  plan.module_id = row->module_id;
  plan.module_id_text = std::string(row->module_id_string);
  switch (plan.word_kind) {
    case kNcr:
    case kAha:
      plan.kind = kPci;
      break;
    case kOther: {
      if (next >= args.size()) {
        plan.action = OptionAction::kParameterError;
        plan.message = "Missing module ID text after /other (as in /other 8000:0 RomFile).\n";
        return false;
      }
      const std::string& parameter = args[next++];
      const std::optional<std::uint16_t> module_id = ParseOtherParameter(parameter);
      if (!module_id) {
        plan.action = OptionAction::kParameterError;
        plan.message = ParameterError(parameter);
        return false;
      }
      plan.module_id = *module_id;
      plan.module_id_text = parameter;
      break;
    }
    case kGroup:
      if (!option_word.group_number) {
        plan.action = OptionAction::kParameterError;
        plan.message = ParameterError(args[next - 1]);
        return false;
      }
      plan.module_id = static_cast<std::uint16_t>(kGroupBaseId + *option_word.group_number);
      plan.module_id_text = std::string(GroupModuleIdString(*option_word.group_number));
      break;
    case kBtVga:
      if (option_word.banked_image) return true;
      plan.action = OptionAction::kParameterError;
      plan.message =
          "/btvga: the image has no boot-block VGA slot (only a banked image of 512 KB or more"
          " has one); nothing was added\n";
      return false;
    default:
      break;
  }
  return true;
}

// An ISA ROM with a segment address goes to the addressed slots.
void ReadIsaAddress(const std::vector<std::string>& args, std::size_t& next, OptionPlan& plan) {
  // Set first, so that each early return below leaves the unaddressed ID in place.
  plan.module_id = kIsaUnaddressedId;
  plan.module_id_text = HexIdText(kIsaUnaddressedId);
  if (next >= args.size()) return;
  const IsaAddress address = ParseIsaAddress(args[next]);
  switch (address.form) {
    case IsaAddress::Form::kNone:
      return;
    case IsaAddress::Form::kBad:
      // The action stays kAdd; the flag and message let the caller refuse after it has tried the
      // RomFile.
      plan.isa_address_bad = true;
      plan.message = ParameterError(args[next]);
      return;
    case IsaAddress::Form::kAddress:
      // Segment 0 is no address: the word stays for the loop to look at.
      if (address.segment == 0) return;
      // With "C800:0" the segment is C800h, the ID text becomes "40A0:0" and the word is consumed.
      plan.isa_address = address.segment;
      plan.module_id = kIsaAddressedId;
      plan.module_id_text = HexIdText(kIsaAddressedId);
      ++next;
      return;
  }
}

}  // namespace

OptionPlan PlanOption(const std::vector<std::string>& args, std::size_t index,
                      const OptionWord& option_word) {
  OptionPlan plan;
  plan.word_kind = LookupKind(option_word.word);
  plan.kind = plan.word_kind;
  std::size_t next = index + 1;
  if (!ChooseModuleId(args, next, option_word, plan)) return plan;

  if (next < args.size() && LookupKind(args[next]) == kNoKind) {
    plan.default_file_mode = false;
    plan.rom_file_name = args[next++];
  }
  // "release" and "extract" stand where a RomFile name would, and are tested before kDisplay, so
  // they win over it.
  if (!plan.default_file_mode && WordEquals(plan.rom_file_name, "release")) {
    plan.action = OptionAction::kRelease;
  } else if (!plan.default_file_mode && WordEquals(plan.rom_file_name, "extract")) {
    plan.action = OptionAction::kExtract;
  } else if (plan.word_kind == kDisplay) {
    plan.action = OptionAction::kDisplay;
  } else {
    plan.action = OptionAction::kAdd;
    if (plan.kind == kIsa && !plan.default_file_mode) ReadIsaAddress(args, next, plan);
  }
  // The word was a command and no file name; default_file_mode stays false all the same.
  if (plan.action == OptionAction::kRelease || plan.action == OptionAction::kExtract)
    plan.rom_file_name.clear();
  // "/other 8000:0 a.rom" at index 2 leaves next at 5, so 3 words are consumed.
  plan.consumed = next - index;
  return plan;
}

}  // namespace tolvex
