// Files made anew under a name that others can reach first: a work file in
// the current directory, an extract's target. A symbolic link planted there
// must not lead the write to its target, and a directory, FIFO or device of
// that name is the user's, not something to write into or remove.
#pragma once

#include <cstdio>
#include <string>

#include "base/status.h"

namespace tolvex {

// Fails, with the reason, when what stands at path is neither missing nor a
// regular file nor a symbolic link that leads to one (or to nothing).
Status CheckReplaceable(const std::string& path);
// The same from the st_mode that lstat found at path, a link not followed.
Status CheckReplaceableMode(const std::string& path, unsigned mode);
// The same for a link at path, from the st_mode that stat found behind it.
Status CheckLinkTargetMode(const std::string& path, unsigned target_mode);

// A regular file or link at path is removed (a link itself, never what it
// points to), then path is created with O_CREAT | O_EXCL | O_NOFOLLOW,
// mode 0666 less the umask, open for writing (and reading, when asked), so
// nothing planted in between is followed either.
struct NewFile {
  int fd = -1;  // the caller's to close
  Status status;
};
NewFile CreateFileAnew(const std::string& path, bool readable = false);

// The same as a stream of mode "wb" or "w+b": nullptr, and the reason in
// status, when it cannot be made.
std::FILE* CreateStreamAnew(const std::string& path, const char* mode, Status& status);

// "Is a directory"-style reason for the last failed call, after "what path: ".
std::string IoFailure(const std::string& what, const std::string& path, int error);

}  // namespace tolvex
