#include "cli/option_step.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/console.h"
#include "base/kinds.h"
#include "cli/command_line.h"
#include "modules/boot_block_vga.h"
#include "modules/insert_module.h"
#include "modules/left_files.h"
#include "modules/logo_board_checks.h"
#include "modules/prepare_payload.h"
#include "modules/release_extract.h"
#include "reports/list_components.h"

namespace tolvex {
namespace {

// An image whose layout could not be made sense of is never written to.
void RefuseWrite(RunContext& run, std::uint8_t kind) {
  if (run.layout.problem.empty())
    ConsoleHighlightf("Can't change %s file", run.image_name.c_str());
  else
    ConsoleHighlightf("Can't change %s file: %s", run.image_name.c_str(),
                      run.layout.problem.c_str());
  ConsoleWrite("\n");
  RecordFailure(run, kind);
}

OptionState MakeOptionState(const OptionPlan& plan) {
  OptionState option;
  option.kind = plan.kind;
  option.word_kind = plan.word_kind;
  option.default_file_mode = plan.default_file_mode;
  option.module_id = plan.module_id;
  option.module_id_text = plan.module_id_text;
  option.rom_file_name = plan.rom_file_name;
  return option;
}

// Display and add: the RomFile is opened here and closed by the operation.
LoopStep ListOrAdd(const OptionPlan& plan, OptionState& option, RunContext& run) {
  if (plan.action == OptionAction::kAdd && !run.layout.writable) {
    RefuseWrite(run, plan.kind);
    return LoopStep::kGoOn;
  }
  if (!option.default_file_mode) {
    option.input_file = OpenFile(option.rom_file_name.c_str(), "rb");
    if (option.input_file == nullptr) {
      // A file that is not there keeps the DOS grammar's words; any other
      // reason is said.
      const int error = errno;
      if (error == ENOENT)
        ConsoleHighlightf("Can't open %s file", option.rom_file_name.c_str());
      else
        ConsoleHighlightf("Can't open %s file: %s", option.rom_file_name.c_str(),
                          std::strerror(error));
      ConsoleWrite("\n\n");
      RecordFailure(run, plan.kind);
      return LoopStep::kEndLoop;
    }
  }
  // Digits before a bad character are never used: the add does not start.
  if (plan.isa_address_bad) {
    ConsoleWrite(plan.message);
    RecordFailure(run, plan.kind);
    return LoopStep::kEndLoop;
  }
  option.isa_address = plan.isa_address;
  if (plan.action == OptionAction::kDisplay) {
    ListComponents(run.image_name, run.image, run.layout, run.codec);
    return LoopStep::kGoOn;
  }
  const unsigned failures_before = run.failures;
  PrepareResult prepared = PreparePayload(option, run);
  LoopStep step = prepared.step;
  if (step != LoopStep::kEndLoop)
    step = plan.kind == kBtVga ? AddToBootBlock(option, prepared.payload, run)
                               : InsertModule(AddTargetOf(option), prepared.payload, run);
  SayBoardNotices(run, step == LoopStep::kGoOn && run.failures == failures_before);
  WriteLeftFiles(run);
  return step;
}

}  // namespace

LoopStep RunOption(const OptionPlan& plan, std::string_view word, RunContext& run,
                   bool& unknown_word) {
  OptionState option = MakeOptionState(plan);
  switch (plan.action) {
    case OptionAction::kStop:
      // "/err" is the usual last word; anything else stopped the run short.
      if (plan.word_kind == kNoKind && !WordEquals(word, "/err")) {
        unknown_word = true;
        if (run.err_requested)
          ConsolePrintf("Unknown option %.*s\n", int(word.size()), word.data());
      }
      return LoopStep::kEndLoop;
    case OptionAction::kParameterError:
      ConsoleWrite(plan.message);
      RecordFailure(run, plan.kind);
      return LoopStep::kEndLoop;
    case OptionAction::kRelease:
      if (!run.layout.writable) {
        RefuseWrite(run, plan.kind);
        return LoopStep::kGoOn;
      }
      return ReleaseOrExtract(option, false, run);
    case OptionAction::kExtract:
      return ReleaseOrExtract(option, true, run);
    case OptionAction::kDisplay:
    case OptionAction::kAdd:
      return ListOrAdd(plan, option, run);
  }
  return LoopStep::kEndLoop;
}

}  // namespace tolvex
