// The runs of the --microcode-* options: one operation on the image named
// after the options, outside the loop of option words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/image_session.h"
#include "cli/long_options.h"

namespace tolvex {

// The exit status of a microcode run; nothing when no microcode option was
// given. words are the arguments after the options. With memory
// set, the operation works on that image instead of the named file and
// commits nothing (see RunTolvexInMemory).
std::optional<int> RunMicrocodeMode(const LongOptions& options,
                                    const std::vector<std::string>& words,
                                    MemoryImage* memory = nullptr);

// The list of --microcode-list on an image already read.
ImageReport MicrocodeListReport(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
