// Refuses an option whose image or input file is one of the work files, which
// the option would replace or delete under the user's feet.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/status.h"
#include "modules/run_state.h"

namespace tolvex {

struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOf(std::FILE* stream);

// Checks the run's image and, when given, the option's input file, and that
// no work-file name is held by a directory, FIFO or device. On a clash
// prints the message, counts the kind and fails: the option must not go on.
Status CheckNoWorkFileClash(RunContext& run, const OptionState& option, std::FILE* input,
                            const std::string& input_name);

// Why an extract must not write its decoded module to target, or nothing
// when it may: the target is the image (the same file, or the image's path
// once resolved, existing or not) or the run's working copy.
std::optional<std::string> ProtectedExtractTarget(const RunContext& run, const std::string& target);

}  // namespace tolvex
