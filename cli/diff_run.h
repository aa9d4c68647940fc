// --diff A B: what differs between two images, module by module and in the
// bytes outside the modules. The exit status is that of cmp and diff.
#pragma once

#include <string>

namespace tolvex {

// 0: the same modules and bytes; 1: they differ; 2: an image cannot be read.
int RunDiff(const std::string& name_a, const std::string& name_b, bool json);

}  // namespace tolvex
