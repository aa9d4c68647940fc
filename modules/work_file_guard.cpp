#include "modules/work_file_guard.h"

#include <sys/stat.h>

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

std::optional<std::string_view> ClashingWorkFile(std::span<const FileIdentity> files,
                                                 std::string_view read_only) {
  return ClashingFile(kWorkFiles, files, read_only);
}

std::optional<std::string_view> ClashingFile(std::span<const std::string_view> names,
                                             std::span<const FileIdentity> files,
                                             std::string_view read_only) {
  if (files.empty()) return std::nullopt;  // nothing to clash with: no name is looked up
  for (std::string_view work : names) {
    if (work == read_only) continue;
    const auto id = IdentityOf(std::string(work));
    if (!id) continue;
    for (const FileIdentity& file : files)
      if (file == *id) return work;
  }
  return std::nullopt;
}

namespace {

std::vector<FileIdentity> ImageIdentities(const RunContext& run) {
  // The image, and the copy beside it that a commit will fill.
  std::vector<FileIdentity> ids;
  if (auto id = IdentityOf(run.image_name)) ids.push_back(*id);
  if (auto id = IdentityOf(run.working_copy_path)) ids.push_back(*id);
  return ids;
}

// A work-file name that a directory, FIFO, device or socket holds: the option
// could not make its files there, and what is there is the user's.
Status CheckWorkNamesFree(RunContext& run, const OptionState& option,
                          std::span<const std::string_view> names) {
  for (std::string_view work : names) {
    Status replaceable = CheckReplaceable(std::string(work));
    if (replaceable) continue;
    ConsoleHighlightf("%s; nothing was done", PrintableName(replaceable.reason).c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return replaceable;
  }
  return Ok();
}

// The files the listing writes while it decodes the microcode module.
constexpr std::array<std::string_view, 3> kListingFiles = {kExtractCopyFile, kDecodedFile,
                                                           kCpuWorkFile};

}  // namespace

Status CheckNoListingClash(RunContext& run, const OptionState& option) {
  if (auto work = ClashingFile(kListingFiles, ImageIdentities(run)))
    return ReportClash(run, option, run.image_name, *work);
  return CheckWorkNamesFree(run, option, kListingFiles);
}

Status CheckNoWorkFileClash(RunContext& run, const OptionState& option, std::FILE* input,
                            const std::string& input_name) {
  const std::vector<FileIdentity> image_ids = ImageIdentities(run);
  if (auto work = ClashingWorkFile(image_ids))
    return ReportClash(run, option, run.image_name, *work);
  std::vector<FileIdentity> input_ids;
  if (auto id = IdentityOf(input)) input_ids.push_back(*id);
  if (auto id = IdentityOf(input_name)) input_ids.push_back(*id);
  const std::uint8_t kind = option.word_kind != kNoKind ? option.word_kind : option.kind;
  const std::string_view read_only = kind == kAcpi ? kAcpiTableOutput : std::string_view();
  if (auto work = ClashingWorkFile(input_ids, read_only))
    return ReportClash(run, option, input_name, *work);
  return CheckWorkNamesFree(run, option, kWorkFiles);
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
