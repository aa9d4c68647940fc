// Where the image name and the first option word come from, and whether the
// command is one the tool can run at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/parameters.h"

namespace tolvex {

struct CommandLine {
  enum class Outcome {
    kRun,
    kUsage,        // no valid first option word for the form
    kNoImageName,  // environment form without a usable _last
  };
  Outcome outcome = Outcome::kUsage;
  bool err_requested = false;  // "/err" anywhere among the arguments
  std::string image_name;
  std::size_t first_option = 0;  // index of the first option word in the arguments
  GroupWord first_word;          // that word with its group number split off
};

// args are the arguments after the program path; envp the NAME=value list.
CommandLine ReadCommandLine(const std::vector<std::string>& args, char* const* envp);

// The refusal of a run whose image is "-": the option words change the
// image file in place, which standard input cannot be; empty for any other
// image, and when the words make no run (usage).
std::string StandardInputImageRefusal(const std::vector<std::string>& args, char* const* envp);

// The value of _last (matched without regard to case), or nothing when the
// variable is absent or empty.
std::optional<std::string> LastImageVariable(char* const* envp);

}  // namespace tolvex
