// --dry-run: the run goes on its working copy as always, and at the end the
// copy is compared with the image and removed instead of taking its place.
#pragma once

#include <cstdint>
#include <string>

namespace tolvex {

// The number of bytes in which the two files differ; bytes one file has and
// the other lacks count too.
std::uint64_t CountChangedBytes(const std::string& path_a, const std::string& path_b);

// "Dry run: <image> was not changed (N bytes would change)" and a line end.
void PrintDryRunLine(const std::string& image_name, std::uint64_t changed);

}  // namespace tolvex
