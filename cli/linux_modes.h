// The runs that the long options make: help, version, refused options, and
// the ones that do not go through the option loop at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/long_options.h"
#include "image/image_file.h"

namespace tolvex {

// The exit status when the long options decide the whole run; nothing when
// the option words run as usual (with the long options' settings).
std::optional<int> RunLinuxMode(const LongOptions& options, const std::vector<std::string>& args,
                                char* const* envp);

// The listing of `--json IMAGE` on an image already read (the fuzz target's
// lies in memory): one document on standard output; the exit status.
int JsonListingOfReadImage(ImageFile& image);

}  // namespace tolvex
