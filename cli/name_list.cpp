#include "cli/name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvex {
namespace {

// A list longer than this is no list of images.
constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;
constexpr std::size_t kPiece = 1 << 16;

bool ReadAll(int fd, std::string& text, std::string& problem) {
  char piece[kPiece];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    text.append(piece, static_cast<std::size_t>(got));
    if (text.size() > kMaxListBytes) {
      problem = "longer than 64 MB, which no list of image names is";
      return false;
    }
  }
}

}  // namespace

NameList ReadNameList(const std::string& file, char separator) {
  NameList list;
  std::string text;
  const bool from_input = file == "-";
  const int fd = from_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    list.problem = file + ": " + std::strerror(errno);
    return list;
  }
  std::string why;
  const bool read_ok = ReadAll(fd, text, why);
  if (!from_input) close(fd);
  if (!read_ok) {
    list.problem = (from_input ? std::string("standard input") : file) + ": " + why;
    return list;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (separator == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) list.names.push_back(std::move(name));
    start = end + 1;
  }
  return list;
}

}  // namespace tolvex
