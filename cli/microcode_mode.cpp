#include "cli/microcode_mode.h"

#include <cstdio>

#include "base/console.h"
#include "base/status.h"
#include "cli/complaint.h"
#include "cli/dry_run.h"
#include "cli/image_session.h"
#include "cli/json_document.h"
#include "cli/messages_aside.h"
#include "cli/microcode_report.h"
#include "image/chain.h"
#include "image/checksums.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "microcode/microcode_merge.h"
#include "modules/file_bytes.h"
#include "modules/microcode_commands.h"
#include "modules/run_state.h"

namespace tolvex {
namespace {

constexpr int kFailed = 1;
// No package file of updates for a 1 MB image comes near this.
constexpr std::uint64_t kMaxPackageSize = 16u << 20;

enum class Operation { kList, kAdd, kRemove, kExtract };

int Refuse(const std::string& word, const std::string& why) {
  return RefuseCommandLine(word + ": " + why);
}

int Fail(const std::string& why) {
  Complain(why);
  return kFailed;
}

void PrintJson(const Json& doc) { WriteJsonDocument(doc); }

// The image of the operation; for the changing ones locked, with the copy
// that replaces the image only when the change is complete.
struct Session {
  RunContext run;
  ImageSession image;
};

// The list and the extraction only read the image, so a read-only one will do.
Status OpenSession(Session& s, const std::string& image_name, bool changing,
                   const LongOptions& options, MemoryImage* memory) {
  s.run.image_name = image_name;
  s.image.backup_suffix = options.backup;
  if (memory != nullptr) {
    OpenMemorySession(s.run, s.image, memory->as_read, std::move(memory->result));
    return Ok();
  }
  const SessionOpening opened =
      OpenImageSession(s.run, s.image, changing ? ImageUse::kChange : ImageUse::kRead,
                       !options.no_wait, options.dry_run);
  if (opened.failure != LoadFailure::kNone) return Failure(image_name + ": " + opened.problem);
  return Ok();
}

int List(Session& s, const LongOptions& options) {
  const MicrocodeInventory inventory = TakeMicrocodeInventory(s.run);
  if (options.json)
    PrintJson(MicrocodeListJson(s.run.image_name, inventory));
  else
    ConsoleWrite(MicrocodeListText(s.run.image_name, inventory));
  ConsoleFlush();
  return 0;
}

int Extract(Session& s, const LongOptions& options) {
  const std::string& dir = *options.microcode_extract;
  const MicrocodeExtraction extraction = ExtractMicrocodeUpdates(s.run, dir, !options.dry_run);
  if (options.json) {
    PrintJson(MicrocodeExtractionJson(dir, extraction, options.dry_run));
  } else {
    const char* verb = options.dry_run ? "would write" : "wrote";
    for (const std::string& name : extraction.files)
      ConsolePrintf("%s %s/%s\n", verb, PrintableName(dir).c_str(), name.c_str());
    if (extraction.files.empty() && extraction.problem.empty())
      ConsoleWrite("The image holds no microcode update.\n");
  }
  ConsoleFlush();
  return extraction.problem.empty() ? 0 : Fail(extraction.problem);
}

// Add and remove: the change lines, then the checksums and the copy.
int Change(Session& s, const LongOptions& options, Operation operation) {
  // With --json standard output carries the document alone: the operation's
  // messages (the space message and the like) go to standard error.
  MessagesAside aside(options.json);
  const std::string package_name = options.microcode_add.value_or("");
  MicrocodeChange change;
  if (operation == Operation::kAdd) {
    std::uint64_t size = 0;
    if (Status sized = RegularFileSize(package_name, size); !sized)
      return Fail(package_name + ": " + sized.reason);
    if (size > kMaxPackageSize) return Fail(package_name + ": too large for a package of updates");
    std::vector<std::uint8_t> package;
    if (Status read = ReadFileBytes(package_name, size, package); !read)
      return Fail(package_name + ": " + read.reason);
    change = AddMicrocodeUpdates(s.run, package, options.force);
    if (change.package_problem) change.problem = package_name + ": " + change.problem;
  } else {
    change = RemoveMicrocodeUpdates(s.run, *ParseUpdateSelector(*options.microcode_remove));
  }
  // What the change prints comes before the commit, so that output which
  // cannot be written stops it; the document, which says whether the image
  // was changed, comes after.
  const bool placed = change.written;
  // The boot block's table, which no change touches, for the notices.
  const MicrocodeInventory inventory = TakeMicrocodeInventory(s.run);
  auto report = [&](const FinishedChange& summed) {
    aside.End();
    if (options.json) return;
    // Lines of changes that never reached the image would mislead.
    const bool not_placed = change.edit.Changed() && !change.edit.Refused() && !placed;
    if (!not_placed && summed.status) ConsoleWrite(MicrocodeChangeText(change.edit, inventory));
    if (options.dry_run) PrintDryRunLine(s.run.image_name, summed.changed);
  };
  FinishedChange finished;
  if (placed) {
    finished = FinishChangedImage(s.run, s.image, options.dry_run, report);
  } else {
    EndUnchanged(s.image);
    report(finished);
  }
  if (options.json) {
    change.written = finished.committed;
    PrintJson(MicrocodeChangeJson(s.run.image_name, change, options.dry_run, finished.changed,
                                  inventory));
  }
  ConsoleFlush();
  if (!finished.status) {
    if (finished.status.reason.empty()) return Fail("can't write " + s.run.image_name);
    return Fail("can't write " + s.run.image_name + ": " + finished.status.reason);
  }
  if (change.edit.Refused())
    return Fail(
        "nothing changed: an update was refused (--force also takes equal and lower "
        "revisions)");
  if (!change.problem.empty()) return Fail(change.problem);
  return 0;
}

}  // namespace

ImageReport MicrocodeListReport(ImageBytes& image, const std::string& image_name, bool json) {
  RunContext run;
  run.image_name = image_name;
  run.image = std::move(image);
  run.layout = LocateLayout(run.image);
  const MicrocodeInventory inventory = TakeMicrocodeInventory(run);
  image = std::move(run.image);
  ImageReport report;
  if (json)
    report.doc = MicrocodeListJson(image_name, inventory);
  else
    report.text = MicrocodeListText(image_name, inventory);
  return report;
}

std::optional<int> RunMicrocodeMode(const LongOptions& options,
                                    const std::vector<std::string>& words, MemoryImage* memory) {
  // The mode table has refused every other mode beside this one.
  std::vector<std::pair<Operation, const char*>> asked;
  if (options.microcode_list) asked.emplace_back(Operation::kList, "--microcode-list");
  if (options.microcode_add) asked.emplace_back(Operation::kAdd, "--microcode-add");
  if (options.microcode_remove) asked.emplace_back(Operation::kRemove, "--microcode-remove");
  if (options.microcode_extract) asked.emplace_back(Operation::kExtract, "--microcode-extract");
  if (asked.empty()) return std::nullopt;
  if (words.size() != 1)
    return Refuse(asked.front().second,
                  "needs the image name, and nothing else, after the options");

  const Operation operation = asked.front().first;
  const bool changing = operation == Operation::kAdd || operation == Operation::kRemove;
  Session session;
  GiveBackImage give_back{memory, session.run};
  if (Status opened = OpenSession(session, words.front(), changing, options, memory); !opened)
    return Fail(opened.reason);
  int status = 0;
  switch (operation) {
    case Operation::kList:
      status = List(session, options);
      break;
    case Operation::kExtract:
      status = Extract(session, options);
      break;
    case Operation::kAdd:
    case Operation::kRemove:
      status = Change(session, options, operation);
      break;
  }
  give_back.ended = true;
  return status;
}

}  // namespace tolvex
