// Where orbm2tiff reads and writes. It may run as root on names an attacker
// chose: it reads only regular files (a FIFO would block, a directory has no
// bytes), and it renames its TIFF only over a regular file that is not its
// own input, never over a device or a directory.
#pragma once

#include <cstdio>
#include <string>

namespace orbm2tiff {

// The output name that sends the TIFF to standard output.
inline constexpr const char* kStandardOutputName = "-";

struct InputOpening {
  std::FILE* file = nullptr;  // the caller closes it
  std::string problem;        // empty when opened
};

// Opens path for reading when it is a regular file (after links), without
// waiting on a FIFO.
InputOpening OpenRegularInput(const std::string& path);

struct OutputPlace {
  bool standard_output = false;
  std::string path;     // the file to replace: a link's target, so the link stays
  std::string problem;  // empty when the TIFF may be written there
};

// Checks the output name before anything is read: an existing output must be
// a regular file (or a link to one) other than the input.
OutputPlace ChooseOutputPlace(const std::string& input, const std::string& output);

}  // namespace orbm2tiff
