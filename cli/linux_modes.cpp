/*
 * Decides whether the long options make the whole run or the option words run as usual.
 * RunLinuxMode and CheckPlainOrMemoryRun answer in the same way: an exit status means the run is
 * over, nullopt means the option words go ahead. An error from reading the options is reported
 * first, then the mode is chosen from the options and the words after options.rest, and then the
 * words are checked. Under --json, RunLinuxMode also writes the error document when a status comes
 * back and no document is out yet.
 */
#include "cli/linux_modes.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/fatal_error.h"
#include "base/kinds.h"
#include "base/standard_streams.h"
#include "cli/case_blind_name.h"
#include "cli/checksum_run.h"
#include "cli/command_line.h"
#include "cli/complaint.h"
#include "cli/diff_run.h"
#include "cli/extract_all.h"
#include "cli/help_text.h"
#include "cli/microcode_mode.h"
#include "cli/mode_table.h"
#include "cli/parameters.h"
#include "cli/picture_list.h"
#include "cli/read_only_image.h"
#include "cli/rom_list.h"
#include "cli/stray_long_option.h"
#include "cli/verify_run.h"
#include "image/chain.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "modules/run_state.h"

namespace tolvex {
namespace {

constexpr int kFailedStatus = 1;

// Only the listing: nothing, or "/D" alone, after the image name.
bool ListingOnly(const std::vector<std::string>& words) {
  if (words.empty()) return true;
  // A first word that names an option kind means that no image name was given, so the options
  // start at word 0; otherwise word 0 is the image and they start at word 1. "/D" alone and "IMAGE
  // /D" are both a listing, while "IMAGE /D X" has one word too many.
  const std::size_t first = LookupKind(SplitGroupNumber(words[0]).word) != kNoKind ? 0 : 1;
  return words.size() == first ||
         (words.size() == first + 1 && LookupKind(words[first]) == kDisplay);
}

// What the option words' run is refused for before the image is opened.
std::optional<int> CheckOptionWordsRun(const LongOptions& options,
                                       const std::vector<std::string>& words, char* const* envp) {
  if (options.output == kStandardOutputName) {
    if (options.json) return RefuseCommandLine("--output - and --json both want standard output");
    // isatty below gives 0 for a closed descriptor as for a file, so a closed output needs this
    // test of its own.
    if (StandardStreamWasClosed(STDOUT_FILENO))
      return RefuseCommandLine(
          "--output -: standard output is closed; the module would go nowhere");
    // A module's bytes would only garble the terminal.
    if (isatty(STDOUT_FILENO) != 0)
      return RefuseCommandLine(
          "--output -: standard output is a terminal; send it to a file or a pipe");
  }
  if (options.force && ListingOnly(words))
    return RefuseCommandLine("--force: only with --microcode-add or an option word that adds");
  std::string refusal = StandardInputImageRefusal(words, envp);
  // Runs only when the check before it found nothing, so the first refusal is the one reported.
  if (refusal.empty()) refusal = LongOptionAmongWords(words, envp);
  if (!refusal.empty()) return RefuseCommandLine(refusal);
  return std::nullopt;
}

}  // namespace

int JsonListingOfReadImage(ImageBytes& image) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  WriteJsonDocument(ListingWithPicturesJson(image, layout, codec));
  ConsoleFlush();
  return 0;
}

namespace {

// The modes themselves; RunLinuxMode adds the error document.
std::optional<int> RunMode(const LongOptions& options, const std::vector<std::string>& args,
                           char* const* envp) {
  if (!options.error.empty()) {
    PrintLongOptionError(options);
    return kBadCommandLineStatus;
  }
  // options.rest is the index of the first argument the long options did not use: for "--json
  // IMAGE" it is 1, and words holds IMAGE alone.
  const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(options.rest),
                                       args.end());
  const ModeChoice choice = ChooseMode(options, words);
  if (!choice.refusal.empty()) return RefuseCommandLine(choice.refusal);
  // A mode without a run function stands for the option words: a status comes back only when they
  // are refused, and nullopt lets them run.
  if (choice.mode->run == nullptr) return CheckOptionWordsRun(options, words, envp);
  return choice.mode->run(ModeCall{*choice.mode, options, words, envp});
}

}  // namespace

std::optional<int> CheckPlainOrMemoryRun(const LongOptions& options,
                                         const std::vector<std::string>& args, char* const* envp,
                                         MemoryImage* memory) {
  if (!options.error.empty()) {
    PrintLongOptionError(options);
    return kBadCommandLineStatus;
  }
  const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(options.rest),
                                       args.end());
  const ModeChoice choice = ChooseMode(options, words);
  // The checks below fill this only while it is empty, so the refusal of the mode choice goes
  // before those about the words.
  std::string refusal = choice.refusal;
  // A run in memory is given its image, whatever its name.
  if (refusal.empty() && memory == nullptr) refusal = StandardInputImageRefusal(words, envp);
  if (refusal.empty()) refusal = LongOptionAmongWords(words, envp);
  if (!refusal.empty()) {
    ComplainOfCommandLine(refusal);
    return kBadCommandLineStatus;
  }
  if (memory == nullptr) return std::nullopt;
  return RunMicrocodeMode(options, words, memory);
}

std::optional<int> RunLinuxMode(const LongOptions& options, const std::vector<std::string>& args,
                                char* const* envp) {
  // Without --json no document is owed, so a fatal exception passes straight to the caller.
  if (!options.json) return RunMode(options, args, envp);
  std::optional<int> status;
  try {
    status = RunMode(options, args, envp);
  } catch (const FatalException& fatal) {
    // A document already out is the answer; its fatal end is the usual one.
    if (JsonDocumentWritten()) throw;
    ConsoleOnWriteFailure(nullptr);
    Complain(fatal.message());
    status = kFailedStatus;
  }
  // The option words' run gives its own document, whatever it ends in.
  if (status && !JsonDocumentWritten()) WriteJsonErrorDocument(FirstComplaint(), *status);
  // Still nullopt when the option words are to run; no error document is written for them here.
  return status;
}

}  // namespace tolvex
