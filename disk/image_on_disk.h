// The image file on disk: opened, checked to be a plain file of a sensible
// size, locked for a run that changes it, and read once into memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/status.h"
#include "image/image_bytes.h"

namespace tolvex {

// The family's images are at most 1 MB; anything much larger is no image of
// it, and is refused before its bytes are read.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{16} << 20;

// What says the file is still the one that was read.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
  std::uint32_t mode = 0;  // permissions, for the copy that replaces it
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// The same file, not written to since: device, inode, size and modification
// time agree.
bool Unchanged(const FileStamp& then, const FileStamp& now);

enum class ImageUse {
  kRead,    // listings, checks and extracts: opened read-only, no lock
  kChange,  // held under an exclusive lock from the read to the commit
};

enum class LoadFailure {
  kNone,
  kNotFound,    // no file has the name (ENOENT)
  kRefused,     // not a plain file, too large, or in use (with no waiting)
  kUnreadable,  // it could not be opened or read (the problem says why)
};

// The open image. The descriptor stays open (holding the lock of a changing
// run) until the object goes.
struct DiskImage {
  std::string path;    // as named
  std::string target;  // what a commit replaces: links followed
  int fd = -1;
  FileStamp stamp;        // the file as it was read
  bool writable = false;  // a change could replace it (kChange only)

  DiskImage() = default;
  ~DiskImage();
  DiskImage(DiskImage&& other) noexcept;
  DiskImage& operator=(DiskImage&& other) noexcept;
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;
};

struct LoadedImage {
  LoadFailure failure = LoadFailure::kNone;
  std::string problem;  // why, in words
  DiskImage disk;
  ImageBytes image;  // named by the path as given
};

// Opens path and reads it whole, every read checked. For kChange the file
// is locked first; wait says whether a lock another run holds is waited for
// or refused at once.
LoadedImage LoadImage(const std::string& path, ImageUse use, bool wait);

// For the modes that only read: the image in memory, or nothing with the
// reason in problem.
std::optional<ImageBytes> ReadImageFile(const std::string& path, std::string& problem);
// The same where the reason is not shown.
std::optional<ImageBytes> OpenImageForReading(const std::string& path);

// The stamp of what path names now (links followed), or a failure.
Status StampOf(const std::string& path, FileStamp& stamp);

}  // namespace tolvex
