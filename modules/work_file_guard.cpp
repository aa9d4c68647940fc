#include "modules/work_file_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/console.h"
#include "base/new_file.h"
#include "base/work_file_names.h"
#include "image/chain.h"

namespace tolvex {
namespace {

FileIdentity FromStat(const struct stat& info) {
  return {static_cast<unsigned long long>(info.st_dev),
          static_cast<unsigned long long>(info.st_ino)};
}

Status ReportClash(RunContext& run, const OptionState& option, const std::string& name,
                   std::string_view work_file) {
  std::string text = PrintableName(name);
  text.append(" is the work file ").append(work_file);
  text.append(" of this tool; rename it and try again");
  ConsoleHighlight(text);
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
  return Failure(std::move(text));
}

// The path with links followed as far as it exists, "." and ".." taken away.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : resolved).lexically_normal();
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FromStat(info);
}

std::optional<FileIdentity> IdentityOf(std::FILE* stream) {
  struct stat info {};
  if (stream == nullptr || ::fstat(::fileno(stream), &info) != 0) return std::nullopt;
  return FromStat(info);
}

namespace {

std::vector<FileIdentity> ImageIdentities(const RunContext& run) {
  // The image, and the copy beside it that a commit will fill.
  std::vector<FileIdentity> ids;
  if (auto id = IdentityOf(run.image_name)) ids.push_back(*id);
  if (auto id = IdentityOf(run.working_copy_path)) ids.push_back(*id);
  return ids;
}

// One look at a work-file name (lstat, and stat behind a link): the file it
// names and whether what stands there may be replaced. The checks of an
// option share it: one system call per name, not one per name and check.
struct NameLook {
  std::string_view name;
  std::optional<FileIdentity> identity;
  Status replaceable;
};

std::vector<NameLook> LookAt(std::span<const std::string_view> names) {
  std::vector<NameLook> looks;
  looks.reserve(names.size());
  for (std::string_view name : names) {
    const std::string path(name);
    NameLook look{name, std::nullopt, Ok()};
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) look.replaceable = Failure(IoFailure("Can't examine", path, errno));
    } else {
      look.replaceable = CheckReplaceableMode(path, info.st_mode);
      struct stat target {};
      if (!S_ISLNK(info.st_mode)) {
        look.identity = FromStat(info);
      } else if (::stat(path.c_str(), &target) == 0) {
        look.identity = FromStat(target);
        look.replaceable = CheckLinkTargetMode(path, target.st_mode);
      }
    }
    looks.push_back(std::move(look));
  }
  return looks;
}

// The work file that is the same file as one of files, if any. Compared by
// device and inode, so links and other spellings of a name are caught as
// well. read_only is a work file the option only reads (the ACPI table
// that "/acpi" adds), which is not a clash for its input.
std::optional<std::string_view> Clashing(const std::vector<NameLook>& looks,
                                         std::span<const FileIdentity> files,
                                         std::string_view read_only = {}) {
  for (const NameLook& look : looks) {
    if (look.name == read_only || !look.identity) continue;
    for (const FileIdentity& file : files)
      if (file == *look.identity) return look.name;
  }
  return std::nullopt;
}

// A work-file name that a directory, FIFO, device or socket holds: the option
// could not make its files there, and what is there is the user's.
Status CheckWorkNamesFree(RunContext& run, const OptionState& option,
                          const std::vector<NameLook>& looks) {
  for (const NameLook& look : looks) {
    if (look.replaceable) continue;
    ConsoleHighlightf("%s; nothing was done", PrintableName(look.replaceable.reason).c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return look.replaceable;
  }
  return Ok();
}

}  // namespace

Status CheckNoWorkFileClash(RunContext& run, const OptionState& option, std::FILE* input,
                            const std::string& input_name) {
  const std::vector<NameLook> looks = LookAt(kWorkFiles);
  if (auto work = Clashing(looks, ImageIdentities(run)))
    return ReportClash(run, option, run.image_name, *work);
  std::vector<FileIdentity> input_ids;
  if (auto id = IdentityOf(input)) input_ids.push_back(*id);
  if (auto id = IdentityOf(input_name)) input_ids.push_back(*id);
  const std::uint8_t kind = option.word_kind != kNoKind ? option.word_kind : option.kind;
  const std::string_view read_only = kind == kAcpi ? kAcpiTableOutput : std::string_view();
  if (auto work = Clashing(looks, input_ids, read_only))
    return ReportClash(run, option, input_name, *work);
  return CheckWorkNamesFree(run, option, looks);
}

std::optional<std::string> ProtectedExtractTarget(const RunContext& run,
                                                  const std::string& target) {
  const std::string name = PrintableName(target);
  const std::string image = PrintableName(run.image_name);
  const auto copy = IdentityOf(run.working_copy_path);
  const auto image_file = IdentityOf(run.image_name);
  if (const auto id = IdentityOf(target)) {
    if (image_file && *id == *image_file) return name + " is the image " + image + " itself";
    if (copy && *id == *copy) return name + " is the working copy of " + image;
  }
  // A name that does not exist yet may still be where the image lives.
  if (Resolved(target) == Resolved(run.image_name))
    return name + " is the image " + image + " itself";
  return std::nullopt;
}

}  // namespace tolvex
