// DOS names were case-blind: the _last form names "<value>.bin", and an
// image saved as "ABC.BIN" should still be found.
#pragma once

#include <string>

namespace tolvex {

// The path itself when a file of that exact name exists, or when no other
// file matches; otherwise the one file of its directory whose name differs
// only in ASCII letter case. Two or more such files: the path unchanged.
std::string CaseBlindMatch(const std::string& path);

}  // namespace tolvex
