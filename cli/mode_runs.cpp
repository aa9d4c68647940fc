#include "cli/mode_runs.h"

#include <algorithm>
#include <iterator>

#include "base/console.h"
#include "base/kinds.h"
#include "cli/batch_run.h"
#include "cli/case_blind_name.h"
#include "cli/checksum_run.h"
#include "cli/command_line.h"
#include "cli/complaint.h"
#include "cli/diff_run.h"
#include "cli/extract_all.h"
#include "cli/help_text.h"
#include "cli/identify_run.h"
#include "cli/linux_modes.h"
#include "cli/microcode_mode.h"
#include "cli/name_list.h"
#include "cli/parameters.h"
#include "cli/picture_list.h"
#include "cli/read_only_image.h"
#include "cli/rom_list.h"
#include "cli/system_bios_mode.h"
#include "cli/verify_run.h"
#include "image/layout.h"
#include "lzh/codec.h"

namespace tolvex {
namespace {

constexpr int kFailedStatus = 1;

std::string ModeOption(const ModeCall& call) { return "--" + std::string(call.mode.option); }

bool IsOptionWord(const std::string& word) {
  return LookupKind(SplitGroupNumber(word).word) != kNoKind;
}

// More than one word, none of them an option word: several images.
bool SeveralNamed(const std::vector<std::string>& words) {
  if (words.size() < 2) return false;
  for (const std::string& word : words)
    if (IsOptionWord(word)) return false;
  return true;
}

// The image named "-" where the mode cannot read standard input; empty when
// none is.
std::string StandardInputRefusal(const ModeCall& call) {
  std::size_t named = 0;
  for (const std::string& word : call.words) {
    if (word != kStandardInputImage) continue;
    if (!call.mode.reads_standard_input)
      return "-: " + ModeOption(call) + " reads no image from standard input; name its file";
    if (++named > 1) return "-: standard input can be read once";
  }
  return {};
}

// The one image of a mode that reads one; nothing after a refusal.
std::optional<std::string> OneImage(const ModeCall& call) {
  NamedImages named = NameImages(call);
  if (named.refusal.empty()) named.refusal = StandardInputRefusal(call);
  if (!named.refusal.empty()) {
    RefuseCommandLine(named.refusal);
    return std::nullopt;
  }
  return std::move(named.names.front());
}

// The images of a mode that reads several, and how they are reported: those
// named after the options, then those of the list of --files-from or
// --files0-from. Nothing after a refusal or a list that cannot be read
// (said, with the status in status).
std::optional<BatchRun> BatchOf(const ModeCall& call, int& status) {
  BatchRun batch;
  batch.json = call.options.json;
  const LongOptions& o = call.options;
  if (o.files_from && o.files0_from) {
    status = RefuseCommandLine("--files-from and --files0-from: one list of images at a time");
    return std::nullopt;
  }
  const std::optional<std::string>& list_file = o.files_from ? o.files_from : o.files0_from;
  if (!call.words.empty() || !list_file) {
    NamedImages named = NameImages(call);
    if (named.refusal.empty()) named.refusal = StandardInputRefusal(call);
    if (named.refusal.empty() && list_file == kStandardInputImage &&
        std::count(named.names.begin(), named.names.end(), kStandardInputImage) > 0)
      named.refusal = "-: standard input can be read once; it holds the list of images";
    if (!named.refusal.empty()) {
      status = RefuseCommandLine(named.refusal);
      return std::nullopt;
    }
    batch.names = std::move(named.names);
  }
  batch.named = batch.names.size();
  batch.lines = batch.names.size() > 1;
  if (list_file) {
    NameList list = ReadNameList(*list_file, o.files_from ? '\n' : '\0');
    if (!list.problem.empty()) {
      Complain(list.problem);
      status = kFailedStatus;
      return std::nullopt;
    }
    batch.names.insert(batch.names.end(), std::make_move_iterator(list.names.begin()),
                       std::make_move_iterator(list.names.end()));
    batch.lines = true;
  }
  return batch;
}

int RunBatch(const ModeCall& call,
             ImageReport (*work)(ImageBytes&, const std::string&, bool json)) {
  int status = 0;
  const std::optional<BatchRun> batch = BatchOf(call, status);
  if (!batch) return status;
  const bool json = batch->json;
  return RunOverImages(
      *batch, [&](ImageBytes& image, const std::string& name) { return work(image, name, json); });
}

ImageReport ListingReport(ImageBytes& image, const std::string&, bool) {
  ImageReport report;
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  report.doc = ListingWithPicturesJson(image, layout, codec);
  return report;
}

}  // namespace

NamedImages NameImages(const ModeCall& call) {
  NamedImages named;
  const std::vector<std::string>& words = call.words;
  std::size_t at = 0;
  if (words.empty()) {
    named.refusal = "no image named";
    return named;
  }
  if (IsOptionWord(words[0])) {
    const std::optional<std::string> last = LastImageVariable(call.envp);
    if (!last) {
      named.refusal = "no image named, and _last is not set";
      return named;
    }
    named.names.push_back(CaseBlindMatch(*last + ".bin"));
  } else {
    for (; at < words.size() && !IsOptionWord(words[at]); ++at) {
      if (!named.names.empty() && !call.mode.several_images) {
        named.refusal = ModeOption(call) + " takes one image name; " + words[at] + " is a second";
        return named;
      }
      named.names.push_back(words[at]);
    }
  }
  // The listing's own word may close the command, as after the option words.
  const bool listing_word = at + 1 == words.size() && LookupKind(words[at]) == kDisplay;
  if (at < words.size() && !listing_word)
    named.refusal = ModeOption(call) + " takes an image and no option words";
  return named;
}

int RunHelpMode(const ModeCall&) {
  PrintHelp();
  return 0;
}

int RunVersionMode(const ModeCall&) {
  PrintVersion();
  return 0;
}

int RunDiffMode(const ModeCall& call) {
  if (call.words.size() != 2) return RefuseCommandLine("--diff takes two image names");
  if (const std::string refusal = StandardInputRefusal(call); !refusal.empty())
    return RefuseCommandLine(refusal);
  return RunDiff(call.words[0], call.words[1], call.options.json);
}

int RunRewriteChecksumsMode(const ModeCall& call) {
  // The pass alone: not even the listing's "/D".
  if (!call.words.empty() && LookupKind(call.words.back()) == kDisplay)
    return RefuseCommandLine("--rewrite-checksums takes an image and no option words");
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadCommandLineStatus;
  return RunRewriteChecksums(*image, call.options);
}

int RunExtractAllMode(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadCommandLineStatus;
  return RunExtractAll(*image, *call.options.extract_all_dir, call.options.json);
}

int RunListRomsMode(const ModeCall& call) { return RunBatch(call, RomListReport); }

int RunListPicturesMode(const ModeCall& call) { return RunBatch(call, PictureListReport); }

int RunVerifyMode(const ModeCall& call) { return RunBatch(call, VerifyReport); }

int RunIdentifyMode(const ModeCall& call) { return RunBatch(call, IdentifyReport); }

int RunMicrocodeModeOf(const ModeCall& call) {
  // The list only reads: it goes over every image of a list, or over several
  // named; one image is the mode's own run.
  const LongOptions& o = call.options;
  if (o.microcode_list && (o.files_from || o.files0_from || SeveralNamed(call.words)))
    return RunBatch(call, MicrocodeListReport);
  // A second image is named as such; anything else the mode words itself.
  if (call.words.size() > 1 && !IsOptionWord(call.words[0]) && !IsOptionWord(call.words[1]))
    return RefuseCommandLine(NameImages(call).refusal);
  if (const std::string refusal = StandardInputRefusal(call); !refusal.empty())
    return RefuseCommandLine(refusal);
  return RunMicrocodeMode(call.options, call.words).value_or(kFailedStatus);
}

int RunSystemBiosModeOf(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadCommandLineStatus;
  return RunSystemBiosMode(call.options, *image);
}

int RunJsonListingMode(const ModeCall& call) { return RunBatch(call, ListingReport); }

}  // namespace tolvex
