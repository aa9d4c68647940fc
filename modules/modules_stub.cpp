// Placeholder until the module operations land.
#include "cli/console/console.h"
#include "modules/operations.h"

namespace tolvex {
// Answers the module operations without using the payload or the image: preparing and releasing
// print a notice and count a failure for the option's kind, the two inserting steps do nothing,
// and the option loop goes on.
PrepareResult PreparePayload(OptionState& option, RunContext& run) {
  ConsoleWrite("not implemented yet\n");
  RecordFailure(run, option.kind);
  return {};
}
LoopStep InsertModule(OptionState&, Payload&, RunContext&) { return LoopStep::kGoOn; }
LoopStep AddToBootBlock(OptionState&, Payload&, RunContext&) { return LoopStep::kGoOn; }
LoopStep ReleaseOrExtract(OptionState& option, bool, RunContext& run) {
  ConsoleWrite("not implemented yet\n");
  RecordFailure(run, option.kind);
  return LoopStep::kGoOn;
}
}  // namespace tolvex
