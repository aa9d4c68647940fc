#include "modules/payload_report.h"

#include <string>

#include "base/console.h"
#include "image/chain.h"

namespace tolvex {

void ReportNoModule(RunContext& run, const OptionState& option) {
  if (option.default_file_mode) {
    const std::uint8_t word_kind = option.word_kind != kNoKind ? option.word_kind : option.kind;
    const ModuleKind* row = KindByCode(word_kind);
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

}  // namespace tolvex
