// The image names of a long run, read from a file rather than the command
// line: one a line (--files-from) or each ended by a NUL byte
// (--files0-from, for names that hold line ends), "-" for standard input.
#pragma once

#include <string>
#include <vector>

namespace tolvex {

struct NameList {
  std::vector<std::string> names;
  std::string problem;  // not empty: the list could not be read
};

// Empty names (blank lines) are skipped; a line's "\r\n" end counts as its
// end. Every name is a file name, "-" too.
NameList ReadNameList(const std::string& file, char separator);

}  // namespace tolvex
