// Argument lists (words split at 0 bytes; a first word "_last=" gives the
// environment form's variable) through the long options, the command-line
// reader and the option planner, option after option as the run loop takes
// them.
#include "cli/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/long_options.h"
#include "cli/mode_table.h"
#include "cli/option_plan.h"
#include "cli/parameters.h"
#include "cli/stray_long_option.h"
#include "fuzz/support/fatal.h"
#include "lzh/module_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) args.push_back(word);
  if (args.size() > 64) args.resize(64);

  std::string variable;
  std::vector<char*> envp;
  if (!args.empty() && args.front().rfind("_last=", 0) == 0) {
    variable = args.front();
    args.erase(args.begin());
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  // The long options stand in front; the DOS grammar reads what follows.
  const tolvex::LongOptions options = tolvex::ReadLongOptions(args);
  if (options.rest > args.size()) tolvex::fuzz::Fault("the long options end past the arguments");
  if (!options.error.empty()) return 0;
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(options.rest));
  // One mode, and every option given is one it takes, or the refusal names one.
  const tolvex::ModeChoice choice = tolvex::ChooseMode(options, args);
  if (choice.mode == nullptr) tolvex::fuzz::Fault("no mode chosen");
  bool all_taken = true;
  for (const tolvex::GivenOption& given : options.named)
    all_taken = all_taken && tolvex::ModeTakes(*choice.mode, given.name);
  if (all_taken != choice.refusal.empty())
    tolvex::fuzz::Fault("the mode's refusal disagrees with what it takes");
  tolvex::LongOptionAmongWords(args, envp.data());
  const tolvex::CommandLine line = tolvex::ReadCommandLine(args, envp.data());
  for (const std::string& arg : args) {
    tolvex::SplitGroupNumber(arg);
    tolvex::ParseOtherParameter(arg);
    tolvex::ParseIsaAddress(arg);
    tolvex::ParseModuleIdString(arg);
  }
  if (line.outcome != tolvex::CommandLine::Outcome::kRun) return 0;
  if (line.first_option >= args.size()) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  for (bool banked : {false, true}) {
    for (std::size_t index = line.first_option; index < args.size();) {
      tolvex::OptionWord option_word;
      option_word.word = index == line.first_option ? line.first_word.word : args[index];
      option_word.group_number = line.first_word.number;
      option_word.banked_image = banked;
      const tolvex::OptionPlan plan = tolvex::PlanOption(args, index, option_word);
      if (plan.consumed == 0 || index + plan.consumed > args.size() + 1)
        tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
      if (!plan.module_id_text.empty()) tolvex::ParseModuleIdString(plan.module_id_text);
      if (plan.action == tolvex::OptionAction::kStop ||
          plan.action == tolvex::OptionAction::kParameterError)
        break;
      index += plan.consumed;
    }
  }
  return 0;
}
