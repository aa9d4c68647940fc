// --dry-run: the run goes on as always, and at the end its image in memory
// is compared with the image as read instead of taking its place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

// The number of bytes in which the two differ; bytes one has and the other
// lacks count too.
std::uint64_t CountChangedBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// "Dry run: <image> was not changed (N bytes would change)" and a line end.
void PrintDryRunLine(const std::string& image_name, std::uint64_t changed);

}  // namespace tolvex
