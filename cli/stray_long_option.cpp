#include "cli/stray_long_option.h"

#include "base/kinds.h"
#include "cli/command_line.h"
#include "cli/long_options.h"
#include "cli/option_plan.h"

namespace tolvex {

std::string LongOptionAmongWords(const std::vector<std::string>& words, char* const* envp) {
  const CommandLine line = ReadCommandLine(words, envp);
  if (line.outcome != CommandLine::Outcome::kRun) return {};
  for (std::size_t index = line.first_option; index < words.size();) {
    OptionWord option_word;
    option_word.word = index == line.first_option ? line.first_word.word : words[index];
    option_word.group_number = line.first_word.number;
    option_word.banked_image = true;  // the places are those of an image where /btvga runs
    const OptionPlan plan = PlanOption(words, index, option_word);
    if (plan.action == OptionAction::kParameterError) return {};
    // The option word's file: a long option there is no file meant.
    if (!plan.default_file_mode && IsLongOptionWord(plan.rom_file_name))
      return plan.rom_file_name + ": a long option where the file of " + words[index] +
             " belongs; long options come before the image name";
    if (plan.action == OptionAction::kStop) {
      if (IsLongOptionWord(words[index]))
        return words[index] +
               ": a long option where an option word belongs; long options come before the "
               "image name";
      // The loop ends at "/err", but an option after it was still meant.
      if (!WordEquals(words[index], "/err")) return {};
      ++index;
      continue;
    }
    index += plan.consumed;
  }
  return {};
}

}  // namespace tolvex
