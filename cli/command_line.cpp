#include "cli/command_line.h"

#include <cstring>

#include "base/kinds.h"
#include "cli/case_blind_name.h"

namespace tolvex {
namespace {

constexpr std::string_view kLastPrefix = "_last=";
constexpr std::string_view kImageSuffix = ".bin";

// A code without a row in the table, kNoKind perhaps, may not stand alone.
bool StandaloneNamed(std::uint8_t kind) {
  const ModuleKind* row = KindByCode(kind);
  return row != nullptr && row->standalone_named;
}

bool StandaloneEnv(std::uint8_t kind) {
  const ModuleKind* row = KindByCode(kind);
  return row != nullptr && row->standalone_env;
}

}  // namespace

// The first entry with a value wins; an empty one doesn't end the search.
std::optional<std::string> LastImageVariable(char* const* envp) {
  if (envp == nullptr) return std::nullopt;
  for (char* const* entry = envp; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // "_last=" alone is no value.
    if (text.size() > kLastPrefix.size() &&
        WordEquals(text.substr(0, kLastPrefix.size()), kLastPrefix))
      return std::string(text.substr(kLastPrefix.size()));
  }
  return std::nullopt;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args, char* const* envp) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (WordEquals(arg, "/err")) line.err_requested = true;
  }
  if (args.empty()) return line;

  // The environment form starts straight with an option word, unless that
  // word stands alone and may not.
  line.first_word = SplitGroupNumber(args[0]);
  std::uint8_t kind = LookupKind(line.first_word.word);
  // A lone option word that may not stand alone fails this test, is then taken for an image name,
  // and ends as kUsage for want of a second argument.
  const bool environment_form = kind != kNoKind && (args.size() >= 2 || StandaloneEnv(kind));
  if (environment_form) {
    const std::optional<std::string> last = LastImageVariable(envp);
    if (!last) {
      line.outcome = CommandLine::Outcome::kNoImageName;
      return line;
    }
    // With _last=abc the name looked for is "abc.bin".
    line.image_name = CaseBlindMatch(*last + std::string(kImageSuffix));
    line.first_option = 0;
  } else {
    line.image_name = args[0];
    line.first_option = 1;
    if (args.size() < 2) return line;
    line.first_word = SplitGroupNumber(args[1]);
    kind = LookupKind(line.first_word.word);
    // Two arguments mean that nothing follows the option, which only some kinds allow.
    if (args.size() < 3 && !StandaloneNamed(kind)) kind = kNoKind;
  }
  // The listing takes nothing after it.
  if (kind == kDisplay && args.size() > line.first_option + 1) kind = kNoKind;
  if (kind != kNoKind) line.outcome = CommandLine::Outcome::kRun;
  return line;
}

std::string StandardInputImageRefusal(const std::vector<std::string>& args, char* const* envp) {
  const CommandLine line = ReadCommandLine(args, envp);
  if (line.outcome != CommandLine::Outcome::kRun || line.image_name != "-") return {};
  return "-: the option words work on an image file in place, never on standard input; name "
         "its file";
}

}  // namespace tolvex
