#include "cli/mode_runs.h"

#include "base/console.h"
#include "base/kinds.h"
#include "cli/case_blind_name.h"
#include "cli/checksum_run.h"
#include "cli/command_line.h"
#include "cli/complaint.h"
#include "cli/diff_run.h"
#include "cli/extract_all.h"
#include "cli/help_text.h"
#include "cli/linux_modes.h"
#include "cli/microcode_mode.h"
#include "cli/parameters.h"
#include "cli/read_only_image.h"
#include "cli/rom_list.h"
#include "cli/verify_run.h"

namespace tolvex {
namespace {

constexpr int kBadOptionStatus = 2;
constexpr int kFailedStatus = 1;

int Refuse(const std::string& text) {
  ComplainOfCommandLine(text);
  return kBadOptionStatus;
}

std::string ModeOption(const ModeCall& call) { return "--" + std::string(call.mode.option); }

bool IsOptionWord(const std::string& word) {
  return LookupKind(SplitGroupNumber(word).word) != kNoKind;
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
    Refuse(named.refusal);
    return std::nullopt;
  }
  return std::move(named.names.front());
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
  if (call.words.size() != 2) return Refuse("--diff takes two image names");
  if (const std::string refusal = StandardInputRefusal(call); !refusal.empty())
    return Refuse(refusal);
  return RunDiff(call.words[0], call.words[1], call.options.json);
}

int RunRewriteChecksumsMode(const ModeCall& call) {
  // The pass alone: not even the listing's "/D".
  if (!call.words.empty() && LookupKind(call.words.back()) == kDisplay)
    return Refuse("--rewrite-checksums takes an image and no option words");
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadOptionStatus;
  return RunRewriteChecksums(*image, call.options);
}

int RunExtractAllMode(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadOptionStatus;
  return RunExtractAll(*image, *call.options.extract_all_dir, call.options.json);
}

int RunListRomsMode(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadOptionStatus;
  return RunRomList(*image, call.options.json);
}

int RunVerifyMode(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadOptionStatus;
  return RunVerify(*image, call.options.json);
}

int RunMicrocodeModeOf(const ModeCall& call) {
  // A second image is named as such; anything else the mode words itself.
  if (call.words.size() > 1 && !IsOptionWord(call.words[0]) && !IsOptionWord(call.words[1]))
    return Refuse(NameImages(call).refusal);
  if (const std::string refusal = StandardInputRefusal(call); !refusal.empty())
    return Refuse(refusal);
  return RunMicrocodeMode(call.options, call.words).value_or(kFailedStatus);
}

int RunJsonListingMode(const ModeCall& call) {
  const std::optional<std::string> image = OneImage(call);
  if (!image) return kBadOptionStatus;
  std::optional<ImageFile> read = ReadImageOrSayWhy(*image);
  if (!read) return kFailedStatus;
  return JsonListingOfReadImage(*read);
}

}  // namespace tolvex
