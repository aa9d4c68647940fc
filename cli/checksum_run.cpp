#include "cli/checksum_run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/console.h"
#include "cli/complaint.h"
#include "cli/dry_run.h"
#include "cli/image_session.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "image/chain.h"
#include "image/checksum_places.h"
#include "image/checksums.h"
#include "image/image_bytes.h"

namespace tolvex {
namespace {

constexpr int kFailed = 1;
constexpr std::size_t kShownBytes = 16;  // of a changed span, in the text line

// The part of one checksum place that the pass changed.
struct ChangedPlace {
  std::string name;
  std::uint32_t offset = 0;  // of the first changed byte
  std::vector<std::uint8_t> old_bytes;
  std::vector<std::uint8_t> new_bytes;
};

int Fail(const std::string& why) {
  Complain(why);
  return kFailed;
}

std::vector<ChangedPlace> ChangesOf(const std::vector<ChecksumPlace>& before, ImageBytes& after) {
  std::vector<ChangedPlace> changes;
  for (const ChecksumPlace& place : before) {
    std::vector<std::uint8_t> now(place.bytes.size());
    ReadAt(after, place.offset, now);
    const auto first = std::mismatch(place.bytes.begin(), place.bytes.end(), now.begin());
    if (first.first == place.bytes.end()) continue;
    const auto last = std::mismatch(place.bytes.rbegin(), place.bytes.rend(), now.rbegin());
    const auto from = static_cast<std::size_t>(first.first - place.bytes.begin());
    const auto to =
        place.bytes.size() - static_cast<std::size_t>(last.first - place.bytes.rbegin());
    ChangedPlace change;
    change.name = place.name;
    change.offset = place.offset + static_cast<std::uint32_t>(from);
    change.old_bytes.assign(place.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                            place.bytes.begin() + static_cast<std::ptrdiff_t>(to));
    change.new_bytes.assign(now.begin() + static_cast<std::ptrdiff_t>(from),
                            now.begin() + static_cast<std::ptrdiff_t>(to));
    changes.push_back(std::move(change));
  }
  return changes;
}

// Shows at most the given number of bytes, with gap between them, and " ..." when some are left
// out: 20 bytes with a limit of 16 give 16 pairs and the dots.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t most, const char* gap) {
  std::string text;
  char two[4];
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    if (i > 0) text += gap;
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    text += two;
  }
  if (bytes.size() > most) text += " ...";
  return text;
}

void PrintChanges(const std::string& image_name, const std::vector<ChangedPlace>& changes,
                  bool dry_run) {
  const char* verb = dry_run ? "would change" : "changed";
  for (const ChangedPlace& c : changes) {
    // One or two bytes are shown whole; a longer span also gets its size, since Hex may cut it
    // short.
    if (c.old_bytes.size() <= 2)
      ConsolePrintf("%s at %05Xh: %s -> %s\n", c.name.c_str(), c.offset,
                    Hex(c.old_bytes, kShownBytes, " ").c_str(),
                    Hex(c.new_bytes, kShownBytes, " ").c_str());
    else
      ConsolePrintf("%s at %05Xh (%zu bytes): %s -> %s\n", c.name.c_str(), c.offset,
                    c.old_bytes.size(), Hex(c.old_bytes, kShownBytes, " ").c_str(),
                    Hex(c.new_bytes, kShownBytes, " ").c_str());
  }
  if (changes.empty())
    ConsolePrintf("The checksums of %s are right: none had to change.\n",
                  PrintableName(image_name).c_str());
  else
    ConsolePrintf("%zu checksum place%s %s.\n", changes.size(), changes.size() == 1 ? "" : "s",
                  verb);
}

// Unlike the text lines, the document carries every changed byte: the limit passed to Hex is the
// span's own size, so nothing is cut.
Json ChangesJson(const std::string& image_name, const std::vector<ChangedPlace>& changes,
                 bool dry_run, bool committed) {
  Json doc;
  doc["image"] = Latin1Text(image_name);
  doc["dry_run"] = dry_run;
  doc["image_changed"] = committed;
  // Set before the loop, so that a run without changes still shows an empty array.
  Json& list = doc["changed"] = Json::array();
  for (const ChangedPlace& c : changes)
    list.push_back({{"place", c.name},
                    {"offset", c.offset},
                    {"old", Hex(c.old_bytes, c.old_bytes.size(), "")},
                    {"new", Hex(c.new_bytes, c.new_bytes.size(), "")}});
  return doc;
}

}  // namespace

int RunRewriteChecksums(const std::string& image_name, const LongOptions& options) {
  RunContext run;
  run.image_name = image_name;
  ImageSession session;
  session.backup_suffix = options.backup;
  const SessionOpening opened =
      OpenImageSession(run, session, ImageUse::kChange, !options.no_wait, options.dry_run);
  if (opened.failure != LoadFailure::kNone) return Fail(image_name + ": " + opened.problem);
  if (!run.layout.writable) {
    EndUnchanged(session);
    return Fail(image_name + ": can't change the image: " + run.layout.problem);
  }
  const std::vector<ChecksumPlace> before = ReadChecksumPlaces(run.image, run.layout);
  // The pass on a scratch copy first: an image whose checksums are right is
  // left alone, not replaced by an equal file.
  ImageBytes trial = ImageInMemory(run.image.bytes, image_name);
  if (Status summed = WriteChecksums(trial, run.layout); !summed) {
    EndUnchanged(session);
    return Fail("can't write " + image_name + ": " + summed.reason);
  }
  std::vector<ChangedPlace> changes = ChangesOf(before, trial);
  FinishedChange finished;
  if (changes.empty()) {
    EndUnchanged(session);
  } else {
    finished = FinishChangedImage(run, session, options.dry_run, [&](const FinishedChange& done) {
      if (!done.status) return;
      changes = ChangesOf(before, run.image);
      if (options.json) return;
      PrintChanges(image_name, changes, options.dry_run);
      if (options.dry_run) PrintDryRunLine(image_name, done.changed);
    });
  }
  if (!finished.status) {
    if (finished.status.reason.empty()) return Fail("can't write " + image_name);
    return Fail("can't write " + image_name + ": " + finished.status.reason);
  }
  if (options.json)
    WriteJsonDocument(ChangesJson(image_name, changes, options.dry_run, finished.committed));
  else if (changes.empty())
    PrintChanges(image_name, changes, options.dry_run);
  return LateOutputStatus(0);
}

}  // namespace tolvex
