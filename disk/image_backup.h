// The image as a run read it, kept under its name with a suffix before the
// changed image takes its place, so that a user can go back to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "disk/image_on_disk.h"

namespace tolvex {

inline constexpr std::string_view kDefaultBackupSuffix = ".bak";

// The name the backup of the image named path gets.
std::string BackupName(const std::string& path, std::string_view suffix);

// Empty when suffix makes a name beside the image; otherwise why not.
std::string BackupSuffixProblem(std::string_view suffix);

// Writes bytes (the image as read) to the backup name beside the image as
// it was named, with the image's permissions, complete or not at all: a
// link standing there is replaced, never followed, and what is no regular
// file is left alone and the backup fails.
Status KeepBackup(const DiskImage& image, std::span<const std::uint8_t> bytes,
                  std::string_view suffix);

}  // namespace tolvex
