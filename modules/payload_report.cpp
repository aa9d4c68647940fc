#include "modules/payload_report.h"

#include <string>

#include "base/console.h"
#include "base/slot_kinds.h"
#include "image/chain.h"
#include "modules/logo_board_checks.h"
#include "modules/ready_made_module.h"

namespace tolvex {

void ReportNoModule(RunContext& run, const OptionState& option) {
  if (option.default_file_mode) {
    // word_kind, when set, picks only the file name and the wording; the failure below is still
    // counted under option.kind.
    const std::uint8_t word_kind = option.word_kind != kNoKind ? option.word_kind : option.kind;
    const ModuleKind* row = KindByCode(word_kind);
    // A kind without a row gives an empty file name instead of a null dereference.
    const std::string file = row != nullptr ? std::string(row->default_file) : std::string();
    switch (word_kind) {
      case kLogo:
      case kAcpi:
      case kVsa:
      case kHpm:
        ConsoleHighlightf("Not found %s file !!!", file.c_str());
        break;
      case kNcr:
      case kAha:
        ConsolePrintf("Not found %s file !!!", file.c_str());
        break;
      default:
        break;
    }
  }
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
}

void ReportNothingToAdd(RunContext& run, const OptionState& option, const std::string& file,
                        const char* why) {
  ConsoleHighlightf("%s %s: nothing to add", PrintableName(file).c_str(), why);
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
}

void PrintCombineLine(const std::string& source_name, const RunContext& run) {
  ConsolePrintf("Combine %s file to %s...\n", source_name.c_str(), run.image_name.c_str());
}

Status AcceptReadyMadeModule(std::span<const std::uint8_t> file, const std::string& name,
                             const OptionState& option, RunContext& run) {
  const bool slot_kind = SlotRangeOfKind(option.kind).has_value();
  Status usable =
      CheckReadyMadeModule(file, slot_kind ? std::nullopt : std::optional(option.module_id));
  // Decoded once before anything is removed for it: the BIOS would unpack
  // garbage from a module whose data is damaged.
  if (usable) usable = CheckReadyMadeData(run.codec, file);
  if (usable && RefuseReadyMadeLogoTheBoardCannotDraw(option, run, PrintableName(name), file))
    return Failure("the board cannot draw it");  // said and counted
  if (usable) {
    NoticeFirstOfItsFamily(option, run, PrintableName(name));
    if (IsStoredModule(file))
      ConsolePrintf(
          "Notice: %s is a stored (-lh0-) module, inserted as it is;\n"
          "        some boards cannot boot stored modules.\n",
          PrintableName(name).c_str());
    return usable;
  }
  ConsoleHighlightf("%s is not a usable module: %s", name.c_str(), usable.reason.c_str());
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
  return usable;
}

}  // namespace tolvex
