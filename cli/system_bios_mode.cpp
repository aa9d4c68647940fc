#include "cli/system_bios_mode.h"

#include <unistd.h>

#include <cstdio>

#include "base/console.h"
#include "base/new_file.h"
#include "base/placed_file.h"
#include "cli/complaint.h"
#include "cli/dry_run.h"
#include "cli/json_document.h"
#include "cli/messages_aside.h"
#include "cli/system_bios_report.h"
#include "image/chain.h"
#include "modules/file_bytes.h"
#include "modules/system_bios.h"
#include "modules/work_file_guard.h"

namespace tolvex {
namespace {

constexpr int kFailed = 1;
// A decoded System BIOS is 128 KB or a few times that; no image is larger.
constexpr std::uint64_t kMaxSystemBiosFile = 16u << 20;

enum class Operation { kExtract, kReplace, kSetId };

int Refuse(const std::string& word, const std::string& why) {
  return RefuseCommandLine(word + ": " + why);
}

int Fail(const std::string& why) {
  Complain(why);
  return kFailed;
}

struct Session {
  RunContext run;
  ImageSession image;
};

Status Open(Session& s, const std::string& image_name, bool changing, const LongOptions& options,
            MemoryImage* memory) {
  s.run.image_name = image_name;
  if (memory != nullptr) {
    OpenMemorySession(s.run, s.image, memory->as_read, std::move(memory->result));
    return Ok();
  }
  s.image.backup_suffix = options.backup;
  const SessionOpening opened =
      OpenImageSession(s.run, s.image, changing ? ImageUse::kChange : ImageUse::kRead,
                       !options.no_wait, options.dry_run);
  if (opened.failure != LoadFailure::kNone) return Failure(image_name + ": " + opened.problem);
  return Ok();
}

int Extract(Session& s, const LongOptions& options) {
  const std::string& file = *options.system_bios_extract;
  const SystemBiosModule bios = ReadSystemBios(s.run);
  if (!bios.status) return Fail(s.run.image_name + ": " + bios.status.reason + "; nothing written");
  if (file == kStandardOutputName) {
    const std::size_t written = std::fwrite(bios.data.data(), 1, bios.data.size(), stdout);
    if (written != bios.data.size() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
      return Fail("can't write the System BIOS to standard output");
    return 0;
  }
  if (const auto refused = ProtectedExtractTarget(s.run, file))
    return Fail(*refused + "; nothing written");
  // A dry run refuses what the run would refuse.
  if (Status replaceable = CheckReplaceable(file); !replaceable)
    return Fail(PrintableName(replaceable.reason) + "; nothing written");
  bool written = false;
  if (!options.dry_run) {
    if (Status placed = PlaceFile(file, bios.data); !placed)
      return Fail(PrintableName(placed.reason));
    written = true;
  }
  if (options.json) {
    WriteJsonDocument(
        SystemBiosExtractJson(s.run.image_name, file, bios.data.size(), options.dry_run, written));
  } else {
    ConsolePrintf("%s the System BIOS (%zu bytes) to %s\n",
                  options.dry_run ? "Dry run: would write" : "Wrote", bios.data.size(),
                  PrintableName(file).c_str());
  }
  ConsoleFlush();
  return 0;
}

// The replacement and the ID change: the change lines, then the checksums
// and the commit.
int Change(Session& s, const LongOptions& options, Operation operation) {
  MessagesAside aside(options.json);
  SystemBiosChange change;
  std::optional<std::string> old_id, new_id;
  if (operation == Operation::kReplace) {
    const std::string& file = *options.system_bios_replace;
    std::uint64_t size = 0;
    if (Status sized = RegularFileSize(file, size); !sized) return Fail(file + ": " + sized.reason);
    if (size > kMaxSystemBiosFile) return Fail(file + ": too large for a System BIOS");
    std::vector<std::uint8_t> data;
    if (Status read = ReadFileBytes(file, size, data); !read)
      return Fail(file + ": " + read.reason);
    change = ReplaceSystemBios(s.run, data, options.force);
  } else {
    std::string present;
    change = SetBiosId(s.run, *options.set_bios_id, present);
    if (!present.empty()) old_id = present;
    new_id = *options.set_bios_id;
  }
  auto report = [&](const FinishedChange& summed) {
    aside.End();
    if (options.json || !summed.status) return;
    if (old_id)
      ConsolePrintf("BIOS ID string: \"%s\", before: \"%s\"\n", PrintableName(*new_id).c_str(),
                    PrintableName(*old_id).c_str());
    ConsoleWrite(SystemBiosChangeText(change));
    for (const std::string& notice : change.notices)
      ConsolePrintf("Notice: %s\n", PrintableName(notice).c_str());
    if (options.dry_run) PrintDryRunLine(s.run.image_name, summed.changed);
  };
  FinishedChange finished;
  if (change.status && s.run.image_written) {
    finished = FinishChangedImage(s.run, s.image, options.dry_run, report);
  } else {
    // Nothing to commit: the module, its sum byte and the chain are as they were.
    EndUnchanged(s.image);
    if (change.status) report(finished);
    aside.End();
  }
  if (options.json)
    WriteJsonDocument(SystemBiosChangeJson(s.run.image_name, change, options.dry_run,
                                           finished.committed, finished.changed, old_id,
                                           change.status ? new_id : std::nullopt));
  ConsoleFlush();
  if (!change.status) return Fail(s.run.image_name + ": " + change.status.reason);
  if (!finished.status) {
    if (finished.status.reason.empty()) return Fail("can't write " + s.run.image_name);
    return Fail("can't write " + s.run.image_name + ": " + finished.status.reason);
  }
  return 0;
}

}  // namespace

int RunSystemBiosMode(const LongOptions& options, const std::string& image_name,
                      MemoryImage* memory) {
  const Operation operation = options.system_bios_extract   ? Operation::kExtract
                              : options.system_bios_replace ? Operation::kReplace
                                                            : Operation::kSetId;
  if (operation == Operation::kExtract && *options.system_bios_extract == kStandardOutputName) {
    const char* word = "--system-bios-extract";
    if (options.json) return Refuse(word, "- and --json both want standard output");
    if (isatty(STDOUT_FILENO) != 0)
      return Refuse(word, "-: standard output is a terminal; send it to a file or a pipe");
  }
  Session session;
  GiveBackImage give_back{memory, session.run};
  const bool changing = operation != Operation::kExtract;
  if (Status opened = Open(session, image_name, changing, options, memory); !opened)
    return Fail(opened.reason);
  const int status = changing ? Change(session, options, operation) : Extract(session, options);
  give_back.ended = true;
  return status;
}

}  // namespace tolvex
