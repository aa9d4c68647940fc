#include "modules/work_file_guard.h"

#include <sys/stat.h>

#include <vector>

#include "base/console.h"
#include "image/chain.h"
#include "modules/work_files.h"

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

std::optional<std::string_view> ClashingWorkFile(std::span<const FileIdentity> files) {
  for (std::string_view work : kWorkFiles) {
    const auto id = IdentityOf(std::string(work));
    if (!id) continue;
    for (const FileIdentity& file : files)
      if (file == *id) return work;
  }
  return std::nullopt;
}

Status CheckNoWorkFileClash(RunContext& run, const OptionState& option, std::FILE* input,
                            const std::string& input_name) {
  // The image is checked both by its open stream and by its name: the stream
  // may be a working copy while the name is what the user's file is called.
  std::vector<FileIdentity> image_ids;
  if (auto id = IdentityOf(run.image.stream.get())) image_ids.push_back(*id);
  if (auto id = IdentityOf(run.image_name)) image_ids.push_back(*id);
  if (auto work = ClashingWorkFile(image_ids))
    return ReportClash(run, option, run.image_name, *work);
  std::vector<FileIdentity> input_ids;
  if (auto id = IdentityOf(input)) input_ids.push_back(*id);
  if (auto id = IdentityOf(input_name)) input_ids.push_back(*id);
  if (auto work = ClashingWorkFile(input_ids)) return ReportClash(run, option, input_name, *work);
  return Ok();
}

}  // namespace tolvex
