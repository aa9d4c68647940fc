// The image of one run of the tool, from the read to the commit: held in
// memory; for a changing run locked, with its copy made beside it. The run
// loop and the microcode options open and finish a change through here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "disk/image_on_disk.h"
#include "disk/working_copy.h"
#include "modules/run_state.h"

namespace tolvex {

struct ImageSession {
  ImageSession() = default;
  ImageSession(const ImageSession&) = delete;  // original may point into read_copy
  ImageSession& operator=(const ImageSession&) = delete;

  bool on_disk = false;  // false: an image given in memory, never committed
  DiskImage disk;
  std::optional<WorkingCopy> copy;
  // The image as read, for the dry run's count and to give back after a
  // stop: the session's own copy of an image read from disk, or the bytes
  // the caller of a run in memory keeps.
  std::vector<std::uint8_t> read_copy;
  std::span<const std::uint8_t> original;
  // Set: the image as read is kept under its name with this suffix before
  // a commit replaces it.
  std::optional<std::string> backup_suffix;
};

// An image given in memory (the fuzz targets' runs): the bytes as read,
// which the caller keeps unchanged, and the buffer the run's result goes into.
struct MemoryImage {
  std::span<const std::uint8_t> as_read;
  std::vector<std::uint8_t>& result;
};

// Gives the image of a run in memory back when it goes out of scope: as the
// run left it once ended is set, otherwise (a stop) as read. Nothing for a
// run on disk (memory null).
struct GiveBackImage {
  MemoryImage* memory;
  RunContext& run;
  bool ended = false;
  ~GiveBackImage();
};

struct SessionOpening {
  LoadFailure failure = LoadFailure::kNone;
  std::string problem;  // why, in words
};

// Reads run.image_name into run.image and locates its layout. For kChange
// the image stays locked; when it cannot be replaced (read-only, no copy
// possible in its directory) the layout says why and is not writable. A
// real change (not a dry run) removes the copies of the image a killed run
// left, saying so on standard error.
SessionOpening OpenImageSession(RunContext& run, ImageSession& session, ImageUse use, bool wait,
                                bool dry_run);

// The same for an image already in memory: the run works on bytes, a copy of
// original, which the caller keeps unchanged until the session ends; the
// result stays in run.image.
void OpenMemorySession(RunContext& run, ImageSession& session,
                       std::span<const std::uint8_t> original, std::vector<std::uint8_t> bytes);

struct FinishedChange {
  Status status = Ok();       // failure: the image on disk is as it was, unless the reason says
  bool committed = false;     // the image on disk is the changed one
  std::uint64_t changed = 0;  // bytes that differ from the image as read (dry run only)
};

// Ends a run whose options wrote to the image: the checksums, then what
// before_commit prints (it sees the checksums' outcome and, in a dry run,
// the count of changed bytes), then standard output checked (a failure is a fatal stop,
// nothing changed), then the backup when one is asked for, then the commit, unless this is a dry
// run or the image lives in memory only. Afterwards the copy is gone, and once the image is
// changed, output that cannot be written any more makes the exit status 1
// (see LateOutputStatus).
FinishedChange FinishChangedImage(RunContext& run, ImageSession& session, bool dry_run,
                                  const std::function<void(const FinishedChange&)>& before_commit);

// Gives up the copy of a run that did not change the image.
void EndUnchanged(ImageSession& session);

// 1, with a line on standard error that the image was changed all the same,
// when standard output failed after a commit; otherwise status.
int LateOutputStatus(int status);

}  // namespace tolvex
