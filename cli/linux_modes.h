// The runs that the long options make: help, version, refused options, and
// the ones that do not go through the option loop at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/image_session.h"
#include "cli/long_options.h"
#include "image/image_bytes.h"

namespace tolvex {

// The exit status when the long options decide the whole run; nothing when
// the option words run as usual (with the long options' settings).
std::optional<int> RunLinuxMode(const LongOptions& options, const std::vector<std::string>& args,
                                char* const* envp);

// The checks of RunLinuxMode for a run without long options, or in memory
// (memory set), where only the microcode modes and the option words run:
// the exit status of a refusal or of the microcode mode; nothing when the
// option words run.
std::optional<int> CheckPlainOrMemoryRun(const LongOptions& options,
                                         const std::vector<std::string>& args, char* const* envp,
                                         MemoryImage* memory);

// The listing of `--json IMAGE` on an image already read (the fuzz target's
// lies in memory): one document on standard output; the exit status.
int JsonListingOfReadImage(ImageBytes& image);

}  // namespace tolvex
