/*
 * Decides what may be read and what may be replaced before any picture data is touched. Input is
 * opened first and judged by its descriptor, so the file tested is the file read; output is judged
 * by name, links followed, and left unopened. Both functions report through a problem string,
 * which the caller has to test before using the rest of the result.
 */
#include "logo2tiff/file_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orbm2tiff {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string NotRegular(const std::string& path, mode_t mode, const char* role) {
  return path + ": is " + KindOf(mode) + "; only a regular file can be " + role;
}

}  // namespace

InputOpening OpenRegularInput(const std::string& path) {
  InputOpening opening;
  // O_NONBLOCK: opening a FIFO with no writer would wait for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    opening.problem = path + ": cannot open: " + std::strerror(errno);
    return opening;
  }
  // fstat asks about the open descriptor, so a name that changes hands after open cannot change
  // the answer.
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    opening.problem = path + ": cannot tell what it is: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    opening.problem = NotRegular(path, st.st_mode, "read");
  } else if (const int flags = fcntl(fd, F_GETFL);
             flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    opening.problem = path + ": cannot be read: " + std::strerror(errno);
  } else {
    // O_NONBLOCK served only the open and is cleared by now. From here the stream owns the
    // descriptor, and closing the stream closes it.
    opening.file = fdopen(fd, "rb");
    if (opening.file == nullptr) opening.problem = path + ": cannot open: " + std::strerror(errno);
  }
  // No stream took the descriptor over, whichever step failed, so it is closed here.
  if (opening.file == nullptr) close(fd);
  return opening;
}

OutputPlace ChooseOutputPlace(const std::string& input, const std::string& output) {
  OutputPlace place;
  if (output == kStandardOutputName) {
    place.standard_output = true;
    if (isatty(STDOUT_FILENO) == 1)
      place.problem = "standard output is a terminal; a TIFF goes to a file or a pipe";
    return place;
  }
  place.path = output;
  struct stat out {};
  // lstat sees a link itself, so a dangling link is not mistaken for a new file.
  if (lstat(output.c_str(), &out) != 0) {
    if (errno != ENOENT)
      place.problem = output + ": cannot tell what it is: " + std::strerror(errno);
    return place;  // a new file
  }
  if (S_ISLNK(out.st_mode)) {
    // The file the link leads to is replaced; a dangling link is not followed.
    const std::unique_ptr<char, decltype(&std::free)> target(realpath(output.c_str(), nullptr),
                                                             &std::free);
    // stat fills out again with the target's facts; the tests below then judge the target, not the
    // link.
    if (target == nullptr || stat(target.get(), &out) != 0) {
      place.problem = output + ": is a link that leads to no file (" + std::strerror(errno) + ")";
      return place;
    }
    place.path = target.get();
  }
  if (!S_ISREG(out.st_mode)) {
    place.problem = NotRegular(output, out.st_mode, "replaced");
    return place;
  }
  struct stat in {};
  // Device and inode together identify a file, so hard links and other spellings of the input's
  // name are caught too. An input that cannot be examined is left for its opening to report.
  if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    place.problem = output + ": is the input itself; name another file for the TIFF";
  return place;
}

}  // namespace orbm2tiff
