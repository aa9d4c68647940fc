#include "disk/image_backup.h"

#include "base/placed_file.h"

namespace tolvex {

std::string BackupName(const std::string& path, std::string_view suffix) {
  std::string name = path;
  name.append(suffix);
  return name;
}

std::string BackupSuffixProblem(std::string_view suffix) {
  if (suffix.empty()) return "needs a suffix";
  // A separator would put the copy somewhere else than beside the image.
  if (suffix.find('/') != std::string_view::npos) return "takes a suffix without \"/\"";
  if (suffix.find('\0') != std::string_view::npos) return "takes a suffix without NUL";
  return {};
}

Status KeepBackup(const DiskImage& image, std::span<const std::uint8_t> bytes,
                  std::string_view suffix) {
  const std::string name = BackupName(image.path, suffix);
  // Set-id bits are not something a copy should carry.
  const Status placed = PlaceFile(name, bytes, image.stamp.mode & 0777u);
  if (placed) return placed;
  return Failure("the image as it was could not be kept (" + placed.reason +
                 "); the image is unchanged");
}

}  // namespace tolvex
