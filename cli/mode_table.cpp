#include "cli/mode_table.h"

#include <array>

#include "base/kinds.h"
#include "cli/mode_runs.h"
#include "cli/parameters.h"

namespace tolvex {
namespace {

// --quiet and --color only shape the output, and a mode that only reads
// never waits for the lock anyway: every mode takes these three.
constexpr ModeRow kModes[] = {
    {.option = "help", .name = "--help", .takes = "*", .run = RunHelpMode},
    {.option = "version", .name = "--version", .takes = "*", .run = RunVersionMode},
    {.option = "diff",
     .name = "--diff",
     .operands = "A B",
     .takes = "json no-wait quiet color",
     .reads_standard_input = true,
     .run = RunDiffMode},
    {.option = "rewrite-checksums",
     .name = "--rewrite-checksums",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait backup quiet color",
     .run = RunRewriteChecksumsMode},
    {.option = "extract-all",
     .name = "--extract-all",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color",
     .reads_standard_input = true,
     .run = RunExtractAllMode},
    {.option = "list-pictures",
     .name = "--list-pictures",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color files-from files0-from",
     .several_images = true,
     .reads_standard_input = true,
     .run = RunListPicturesMode},
    {.option = "list-roms",
     .name = "--list-roms",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color files-from files0-from",
     .several_images = true,
     .reads_standard_input = true,
     .run = RunListRomsMode},
    {.option = "verify",
     .name = "--verify",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color files-from files0-from",
     .several_images = true,
     .reads_standard_input = true,
     .run = RunVerifyMode},
    {.option = "microcode-list",
     .name = "--microcode-list",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color files-from files0-from",
     .several_images = true,
     .run = RunMicrocodeModeOf},
    {.option = "microcode-add",
     .name = "--microcode-add",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait backup force quiet color",
     .run = RunMicrocodeModeOf},
    {.option = "microcode-remove",
     .name = "--microcode-remove",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait backup quiet color",
     .run = RunMicrocodeModeOf},
    {.option = "microcode-extract",
     .name = "--microcode-extract",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait quiet color",
     .run = RunMicrocodeModeOf},
    {.option = "identify",
     .name = "--identify",
     .operands = "IMAGE",
     .takes = "json no-wait quiet color files-from files0-from",
     .several_images = true,
     .reads_standard_input = true,
     .run = RunIdentifyMode},
    {.option = "system-bios-extract",
     .name = "--system-bios-extract",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait quiet color",
     .run = RunSystemBiosModeOf},
    {.option = "system-bios-replace",
     .name = "--system-bios-replace",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait backup force quiet color",
     .run = RunSystemBiosModeOf},
    {.option = "set-bios-id",
     .name = "--set-bios-id",
     .operands = "IMAGE",
     .takes = "json dry-run no-wait backup quiet color",
     .run = RunSystemBiosModeOf},
    {.option = "json",
     .name = "the --json listing",
     .operands = "IMAGE",
     .takes = "no-wait quiet color files-from files0-from",
     .several_images = true,
     .yields_to_option_words = true,
     .reads_standard_input = true,
     .run = RunJsonListingMode},
    // The last row: what runs when no other mode is asked for.
    {.name = "the option words",
     .operands = "IMAGE OPTION-WORD [ARGUMENT] [OPTION-WORD ...]",
     .takes = "json dry-run no-wait backup slot output logo-signature epa-form fit dither preview "
              "force fix-rom-checksum quiet color"},
};

bool Given(const LongOptions& options, std::string_view name) {
  for (const GivenOption& given : options.named)
    if (given.name == name) return true;
  return false;
}

// The first word (in the _last form) or the one after the image is an
// option word, other than a "/D" alone.
bool OptionWordsFollow(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  const std::size_t first = LookupKind(SplitGroupNumber(words[0]).word) != kNoKind ? 0 : 1;
  if (first >= words.size()) return false;
  const std::uint8_t kind = LookupKind(SplitGroupNumber(words[first]).word);
  if (kind == kNoKind) return false;
  return kind != kDisplay || words.size() > first + 1;
}

}  // namespace

std::span<const ModeRow> ModeTable() { return kModes; }

const ModeRow& OptionWordsMode() { return kModes[std::size(kModes) - 1]; }

bool ModeTakes(const ModeRow& mode, std::string_view option_name) {
  if (mode.takes == "*" || option_name == mode.option) return true;
  std::string_view rest = mode.takes;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == option_name) return true;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

ModeChoice ChooseMode(const LongOptions& options, const std::vector<std::string>& words) {
  ModeChoice choice;
  choice.mode = &OptionWordsMode();
  for (const ModeRow& row : kModes) {
    if (row.option.empty() || !Given(options, row.option)) continue;
    if (row.yields_to_option_words && OptionWordsFollow(words)) continue;
    choice.mode = &row;
    break;
  }
  for (const GivenOption& given : options.named) {
    if (ModeTakes(*choice.mode, given.name)) continue;
    choice.refusal = given.word + ": can't go with " + std::string(choice.mode->name);
    break;
  }
  return choice;
}

}  // namespace tolvex
