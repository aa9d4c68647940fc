#include "cli/image_session.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/console.h"
#include "cli/dry_run.h"
#include "cli/stop_report.h"
#include "disk/image_backup.h"
#include "image/chain.h"
#include "image/checksum_places.h"
#include "image/checksums.h"
#include "image/layout.h"
#include "reports/change_soundness.h"

namespace tolvex {
namespace {

// Output after a commit can no longer stop the run: the image is changed.
bool g_late_failure = false;

void NoteLateFailure() { g_late_failure = true; }

void NotWritable(RunContext& run, const std::string& why) {
  if (!run.layout.writable) return;  // its own reason comes first
  run.layout.writable = false;
  run.layout.problem = why;
}

}  // namespace

SessionOpening OpenImageSession(RunContext& run, ImageSession& session, ImageUse use, bool wait,
                                bool dry_run) {
  LoadedImage loaded = LoadImage(run.image_name, use, wait);
  if (loaded.failure != LoadFailure::kNone) return {loaded.failure, loaded.problem};
  session.on_disk = true;
  session.disk = std::move(loaded.disk);
  run.image = std::move(loaded.image);
  run.layout = LocateLayout(run.image);
  if (use == ImageUse::kRead) return {};
  session.read_copy = run.image.bytes;
  session.original = session.read_copy;
  if (!session.disk.writable) {
    NotWritable(run, "it is read-only");
    return {};
  }
  session.copy = MakeWorkingCopy(session.disk);
  if (!session.copy) {
    // The reason, such as too many open files, is the system's last word.
    const int error = errno;
    NotWritable(run, std::string("no working copy can be made in its directory") +
                         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return {};
  }
  run.working_copy_path = session.copy->copy_path;
  if (dry_run) return {};
  const StaleCopies stale = RemoveStaleCopies(session.disk, *session.copy);
  if (!stale.removed.empty()) {
    std::string names;
    for (const std::string& name : stale.removed) names.append(" ").append(PrintableName(name));
    ConsoleFlush();
    ConsolePrintf(ConsoleStream::kErr, "tolvex: removed what a stopped run left:%s\n",
                  names.c_str());
  }
  if (!stale.problem.empty()) {
    ConsoleFlush();
    ConsolePrintf(ConsoleStream::kErr,
                  "tolvex: copies a stopped run left were not all looked for (%s); going on\n",
                  PrintableName(stale.problem).c_str());
  }
  return {};
}

void OpenMemorySession(RunContext& run, ImageSession& session,
                       std::span<const std::uint8_t> original, std::vector<std::uint8_t> bytes) {
  session.on_disk = false;
  session.original = original;
  run.image = ImageInMemory(std::move(bytes), run.image_name);
  run.layout = LocateLayout(run.image);
}

GiveBackImage::~GiveBackImage() {
  if (memory == nullptr) return;
  memory->result = std::move(run.image.bytes);
  if (!ended) CopyBytesInto(memory->result, memory->as_read);
}

FinishedChange FinishChangedImage(RunContext& run, ImageSession& session, bool dry_run,
                                  const std::function<void(const FinishedChange&)>& before_commit) {
  FinishedChange finished;
  // Every change of the options is in the image before it is summed.
  finished.status = FlushImage(run.image);
  if (finished.status) {
    std::optional<std::string> why = ModuleUnderChecksumPlace(run.image, run.layout);
    // A run that exits 0 leaves the image at least as sound as it found it.
    if (!why) why = ChangeLeavesItWorse(session.original, run.image, run.layout, run.codec);
    if (why) {
      finished.status = Failure(*why + "; nothing changed");
      // Nothing is committed: the image of the run is the one it read.
      CopyBytesInto(run.image.bytes, session.original);
    }
  }
  if (finished.status) finished.status = WriteChecksums(run.image, run.layout);
  // Only a dry run reports the count: a compare of the whole image is not
  // made for nothing.
  if (finished.status && dry_run)
    finished.changed = CountChangedBytes(session.original, run.image.bytes);
  before_commit(finished);
  // Output that cannot be written stops the run before the commit.
  ConsoleFlush();
  if (finished.status && !dry_run && session.on_disk && session.copy) {
    if (session.backup_suffix)
      finished.status = KeepBackup(session.disk, session.original, *session.backup_suffix);
  }
  if (finished.status && !dry_run && session.on_disk && session.copy) {
    try {
      finished.status = CommitWorkingCopy(*session.copy, session.disk, run.image.bytes);
    } catch (const std::bad_alloc&) {
      // Out of memory once the copy has its name: the stop says so.
      if (session.copy->renamed) NoteCommittedImage(run.image_name);
      throw;
    }
    finished.committed = finished.status.ok;
  }
  EndUnchanged(session);
  if (finished.committed) {
    NoteCommittedImage(run.image_name);
    ConsoleOnWriteFailure(NoteLateFailure);
  }
  return finished;
}

void EndUnchanged(ImageSession& session) {
  if (session.copy) DiscardWorkingCopy(*session.copy);
  session.copy.reset();
}

int LateOutputStatus(int status) {
  ConsoleFlush();
  const bool failed = std::exchange(g_late_failure, false);
  if (!failed) return status;
  ConsolePrintf(ConsoleStream::kErr,
                "tolvex: can't write to standard output; %s was changed all the same\n",
                PrintableName(CommittedImageName()).c_str());
  return 1;
}

}  // namespace tolvex
