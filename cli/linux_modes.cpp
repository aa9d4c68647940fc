/*
 * Decides whether the long options settle the whole run. RunLinuxMode passes everything to
 * RunMode, which tries the modes in a fixed order, refuses combinations that do not go together,
 * and returns an exit status, or nothing when the option words are to run. Under --json a refusal
 * or a fatal end also gets a JSON error document, unless a document is already out. Apart from
 * --diff and the microcode mode, the modes that read an image find its name through NameImage, and
 * so can also take it from _last.
 */
#include "cli/linux_modes.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/fatal_error.h"
#include "base/kinds.h"
#include "cli/case_blind_name.h"
#include "cli/checksum_run.h"
#include "cli/command_line.h"
#include "cli/complaint.h"
#include "cli/diff_run.h"
#include "cli/extract_all.h"
#include "cli/help_text.h"
#include "cli/listing_json.h"
#include "cli/microcode_mode.h"
#include "cli/read_only_image.h"
#include "cli/rom_list.h"
#include "cli/verify_run.h"
#include "image/chain.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "image/listing_records.h"
#include "modules/run_state.h"

namespace tolvex {
namespace {

// 2 means that the command line was refused, 1 that the image could not be read or the run ended
// fatally.
constexpr int kBadOptionStatus = 2;
constexpr int kFailedStatus = 1;

// The image a read-only mode works on, and the option words after it.
struct ImageWords {
  std::string image_name;
  std::size_t first_word = 0;  // index in the arguments after the long options
  std::string error;
};

// A first word that LookupKind knows is an option word, so the image comes from the _last variable
// and the words start at 0. Any other first word is the image and they start at 1: "a.bin /D"
// gives a.bin and 1. On an error image_name stays empty, so callers must look at error before
// using it.
ImageWords NameImage(const std::vector<std::string>& words, char* const* envp) {
  ImageWords named;
  if (words.empty()) {
    named.error = "no image named";
    return named;
  }
  if (LookupKind(SplitGroupNumber(words[0]).word) != kNoKind) {
    const std::optional<std::string> last = LastImageVariable(envp);
    if (!last) {
      named.error = "no image named, and _last is not set";
      return named;
    }
    // The variable's value gets the extension here: "board" is looked for as board.bin.
    named.image_name = CaseBlindMatch(*last + ".bin");
    return named;
  }
  named.image_name = words[0];
  named.first_word = 1;
  return named;
}

int Refuse(const std::string& text) {
  ComplainOfCommandLine(text);
  return kBadOptionStatus;
}

// Only the listing: "/D" or nothing after the image name.
bool ListingOnly(const std::vector<std::string>& words, std::size_t first) {
  return words.size() == first ||
         (words.size() == first + 1 && LookupKind(words[first]) == kDisplay);
}

int RunJsonListing(const std::string& image_name) {
  std::optional<ImageFile> image = ReadImageOrSayWhy(image_name);
  if (!image) return kFailedStatus;
  return JsonListingOfReadImage(*image);
}

}  // namespace

int JsonListingOfReadImage(ImageFile& image) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  const ImageListing listing = ReadImageListing(image, layout, codec);
  WriteJsonDocument(ListingJson(listing));
  ConsoleFlush();
  return 0;
}

namespace {

// The modes themselves; RunLinuxMode adds the error document.
std::optional<int> RunMode(const LongOptions& options, const std::vector<std::string>& args,
                           char* const* envp) {
  // Comes first because the options read before the faulty one are already set: "--help --bogus"
  // is refused with 2, not answered with the help.
  if (!options.error.empty()) {
    PrintLongOptionError(options);
    return kBadOptionStatus;
  }
  if (options.help) {
    PrintHelp();
    return 0;
  }
  if (options.version) {
    PrintVersion();
    return 0;
  }
  if (options.output == kStandardOutputName) {
    if (options.json) return Refuse("--output - and --json both want standard output");
    // A module's bytes would only garble the terminal.
    if (isatty(STDOUT_FILENO) != 0)
      return Refuse("--output -: standard output is a terminal; send it to a file or a pipe");
  }
  // Goes before the --force check below, since --force is allowed with --microcode-add. It gives
  // nothing only when no microcode option was asked for.
  if (const std::optional<int> status = RunMicrocodeMode(options, args)) return status;
  const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(options.rest),
                                       args.end());
  // Outside --microcode-add, --force is for the adds of option words.
  if (options.force && (options.extract_all_dir || options.verify || options.diff ||
                        words.empty() || ListingOnly(words, NameImage(words, envp).first_word)))
    return Refuse("--force: only with --microcode-add or an option word that adds");
  // Each mode from here on refuses only the modes tested after it, because those tested before it
  // have already returned. A new mode has to be refused in every block above its own.
  if (options.diff) {
    if (options.verify || options.extract_all_dir || options.list_roms || options.rewrite_checksums)
      return Refuse("--diff compares two images and goes with --json alone");
    // Both words are taken as file names as they stand, without NameImage, so _last plays no part
    // here.
    if (words.size() != 2) return Refuse("--diff takes two image names");
    return RunDiff(words[0], words[1], options.json);
  }
  if (options.rewrite_checksums) {
    if (options.verify || options.extract_all_dir || options.list_roms)
      return Refuse("--rewrite-checksums goes with --dry-run, --json and --no-wait alone");
    const ImageWords named = NameImage(words, envp);
    if (!named.error.empty()) return Refuse(named.error);
    // ListingOnly would let a trailing "/D" through; the second test leaves the image name alone.
    if (!ListingOnly(words, named.first_word) || words.size() != named.first_word)
      return Refuse("--rewrite-checksums takes an image and no option words");
    return RunRewriteChecksums(named.image_name, options);
  }
  if (options.extract_all_dir) {
    if (options.verify) return Refuse("--extract-all and --verify do not go together");
    if (options.list_roms) return Refuse("--extract-all and --list-roms do not go together");
    const ImageWords named = NameImage(words, envp);
    if (!named.error.empty()) return Refuse(named.error);
    if (!ListingOnly(words, named.first_word))
      return Refuse("--extract-all takes an image and no option words");
    return RunExtractAll(named.image_name, *options.extract_all_dir, options.json);
  }
  if (options.list_roms) {
    if (options.verify) return Refuse("--list-roms and --verify do not go together");
    const ImageWords named = NameImage(words, envp);
    if (!named.error.empty()) return Refuse(named.error);
    if (!ListingOnly(words, named.first_word))
      return Refuse("--list-roms takes an image and no option words");
    return RunRomList(named.image_name, options.json);
  }
  if (options.verify) {
    const ImageWords named = NameImage(words, envp);
    if (!named.error.empty()) return Refuse(named.error);
    if (!ListingOnly(words, named.first_word))
      return Refuse("--verify checks an image and takes no option words");
    return RunVerify(named.image_name, options.json);
  }
  if (options.json) {
    const ImageWords named = NameImage(words, envp);
    if (!named.error.empty()) return Refuse(named.error);
    // With option words the function falls through to nothing, and those words run with the JSON
    // setting.
    if (ListingOnly(words, named.first_word)) return RunJsonListing(named.image_name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> RunLinuxMode(const LongOptions& options, const std::vector<std::string>& args,
                                char* const* envp) {
  // Without --json a FatalException goes on to the caller untouched.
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
  return status;
}

}  // namespace tolvex
