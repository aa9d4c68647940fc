// The bash and zsh completions: each shell completes lines as a user types
// them (TAB at the end), and both offer the same words at every place of
// the grammar; they know every long option and option word; cmake --install
// puts them where the shells look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/kinds.h"
#include "cli/long_options.h"
#include "cli/mode_table.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

const std::filesystem::path kSource(TOLVEX_SOURCE_DIR);
const std::filesystem::path kHarnesses(TOLVEX_CLI_TEST_DIR);

using Words = std::vector<std::string>;

struct Shell {
  const char* name;
  Words command;  // run by env, followed by the lines
};

const Shell kShells[] = {
    {"bash",
     {"bash", (kHarnesses / "complete_in_bash.sh").string(),
      (kSource / "completion" / "tolvex").string()}},
    {"zsh",
     {"zsh", "-f", (kHarnesses / "complete_in_zsh.zsh").string(),
      (kSource / "completion").string()}},
};

// The directory the lines are completed in.
struct Fixture {
  Fixture() {
    WriteFileBytes(dir / "bios.bin", {0});
    WriteFileBytes(dir / "vga.rom", {0});
    WriteFileBytes(dir / "my file.rom", {0});
    std::filesystem::create_directory(dir / "outdir");
  }
  ScratchDir dir;
  const Words files = {"bios.bin", "my file.rom", "outdir", "vga.rom"};
};

// What the shell offers for each line, sorted; _last as given (unset when
// empty).
std::vector<Words> Offered(const Shell& shell, const Fixture& fixture, const Words& lines,
                           const std::string& last = "") {
  ToolOptions options;
  options.cwd = fixture.dir.path;
  options.unset_env = {"_last", "_LAST"};
  if (!last.empty()) options.env["_last"] = last;
  Words args = shell.command;
  args.insert(args.end(), lines.begin(), lines.end());
  const ToolRun run = RunTool("/usr/bin/env", args, options);
  EXPECT_EQ(run.exit_status, 0) << shell.name << ": " << run.err;
  std::vector<Words> offered(1);
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) {
    if (line == "<end>")
      offered.emplace_back();
    else
      offered.back().push_back(line);
  }
  offered.pop_back();
  EXPECT_EQ(offered.size(), lines.size()) << shell.name << ": " << run.out << run.err;
  offered.resize(lines.size());
  return offered;
}

Words Sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

Words Joined(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return Sorted(std::move(a));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entries of / whose names begin with the prefix, as "/name": what a
// file position offers for "/prefix".
Words RootEntries(const std::string& prefix) {
  Words entries;
  for (const auto& entry : std::filesystem::directory_iterator("/")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) entries.push_back("/" + name);
  }
  return Sorted(entries);
}

struct Case {
  std::string line;
  Words offered;
};

void ExpectOffers(const std::vector<Case>& cases, const Fixture& fixture,
                  const std::string& last = "") {
  Words lines;
  for (const Case& c : cases) lines.push_back(c.line);
  for (const Shell& shell : kShells) {
    const std::vector<Words> offered = Offered(shell, fixture, lines, last);
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(offered[i], Sorted(cases[i].offered)) << shell.name << ": " << cases[i].line;
  }
}

TEST(Completion, OffersWhatEachPlaceOfTheCommandTakes) {
  Fixture f;
  const Words logos = {"/logo",  "/logo1", "/logo2", "/logo3",
                       "/logo4", "/logo5", "/logo6", "/logo7"};
  const std::vector<Case> cases = {
      // The long options, before the image only, and their values.
      {"tolvex --ver", {"--verify", "--version"}},
      {"tolvex --json --dr", {"--dry-run"}},
      {"tolvex --epa-form ", {"bitmap", "cells"}},
      {"tolvex --epa-form=c", {"--epa-form=cells"}},
      {"tolvex --color=", {"--color=always", "--color=auto", "--color=never"}},
      {"tolvex --color bi", {"bios.bin"}},
      {"tolvex -q --js", {"--json"}},
      {"tolvex --output ", Joined({"-"}, f.files)},
      {"tolvex --output=v", {"--output=vga.rom"}},
      {"tolvex --extract-all ", {"outdir"}},
      {"tolvex --slot ", {}},
      {"tolvex --slot 1 --no", {"--no-wait"}},
      {"tolvex bios.bin --js", {}},
      {"tolvex -- --js", {}},
      {"tolvex --help ", {}},
      // The image; an option word there only when _last names the image.
      {"tolvex bi", {"bios.bin"}},
      {"tolvex ", f.files},
      {"tolvex /v", RootEntries("v")},
      {"tolvex --verify ", f.files},
      {"tolvex --verify bios.bin ", {}},
      {"tolvex --diff bios.bin ", f.files},
      {"tolvex --diff bios.bin vga.rom ", {}},
      {"tolvex --microcode-list bios.bin /", {}},
      // The first option word; "/D" stands alone, "/err" cannot be first.
      {"tolvex bios.bin /log", logos},
      {"tolvex bios.bin /VG", {"/vga"}},
      {"tolvex bios.bin /gr", {"/group"}},
      {"tolvex bios.bin /er", {}},
      {"tolvex bios.bin /D ", {}},
      {"tolvex bios.bin /D /p", {}},
      // The option's file or keyword; the next option word only after a
      // word with a default file, where "/err" would be its file.
      {"tolvex bios.bin /vga re", {"release"}},
      {"tolvex bios.bin /vga EX", {"extract"}},
      {"tolvex bios.bin /vga /v", RootEntries("v")},
      {"tolvex bios.bin /vga my\\ f", {"my file.rom"}},
      {"tolvex bios.bin /logo /v", Joined(RootEntries("v"), {"/vga", "/vrs", "/vsa"})},
      {"tolvex bios.bin /logo /er", RootEntries("er")},
      {"tolvex bios.bin /btvga ", f.files},
      {"tolvex bios.bin /group5 re", {"release"}},
      // "/other": the module ID text, then its file or keyword.
      {"tolvex bios.bin /other ", {}},
      {"tolvex bios.bin /other 80", {"80:0"}},
      {"tolvex bios.bin /other 8000:", {"8000:0"}},
      {"tolvex bios.bin /other 8000:0 ex", {"extract"}},
      {"tolvex bios.bin /other 8000:0 v", {"vga.rom"}},
      // "/isa": the segment address or the next option word.
      {"tolvex bios.bin /isa vga.rom D0", {"D0:0"}},
      {"tolvex bios.bin /isa vga.rom /p", {"/pci"}},
      {"tolvex bios.bin /isa vga.rom D000:0 /p", {"/pci"}},
      {"tolvex bios.bin /isa vga.rom junk /p", {}},
      // Later option words: "/err" ends the options; a later "/D" lists and
      // goes on.
      {"tolvex bios.bin /vga vga.rom /ep",
       {"/epa", "/epa1", "/epa2", "/epa3", "/epa4", "/epa5", "/epa6", "/epa7"}},
      {"tolvex bios.bin /vga vga.rom /e",
       {"/epa", "/epa1", "/epa2", "/epa3", "/epa4", "/epa5", "/epa6", "/epa7", "/err"}},
      {"tolvex bios.bin /vga vga.rom x", {}},
      {"tolvex bios.bin /vga vga.rom /err ", {}},
      {"tolvex bios.bin /vga release /p", {"/pci"}},
      {"tolvex bios.bin /vga vga.rom /D /p", {"/pci"}},
      {"tolvex bios.bin /vga vga.rom /d", {"/D"}},
  };
  ExpectOffers(cases, f);
}

TEST(Completion, OffersTheFirstOptionWordWhereLastNamesTheImage) {
  Fixture f;
  ExpectOffers({{"tolvex /v", Joined(RootEntries("v"), {"/vga", "/vrs", "/vsa"})},
                {"tolvex /D ", {}},
                {"tolvex /vga ", Joined(f.files, {"extract", "release"})},
                {"tolvex bios.bin /v", {"/vga", "/vrs", "/vsa"}}},
               f, "bios");
}

// Every long option, and the value of those that take one in the next word.
TEST(Completion, KnowsEveryLongOption) {
  Fixture f;
  Words all;
  std::vector<Case> cases;
  for (const LongOptionRow& row : LongOptionTable()) {
    const std::string name = "--" + std::string(row.name);
    all.push_back(name);
    if (row.letter != 0) all.push_back(std::string("-") + row.letter);
    if (row.name == "help" || row.name == "version") continue;
    // "[=WHEN]": a value after "=" only.
    const bool takes_value = !row.value_name.empty() && !row.value_name.starts_with("[=");
    cases.push_back({"tolvex " + name + (takes_value ? " x" : "") + " --js", {"--json"}});
  }
  cases.push_back({"tolvex -", all});
  ExpectOffers(cases, f);
}

// After a mode's option, only the options the mode takes (the mode table's
// row) are offered; --json, which goes with every mode, leaves them all open.
TEST(Completion, OffersOnlyTheOptionsTheModeTakes) {
  Fixture f;
  std::vector<Case> cases;
  for (const ModeRow& mode : ModeTable()) {
    if (mode.option.empty() || mode.takes == "*") continue;
    Words offered;
    std::string line = "tolvex ";
    for (const LongOptionRow& row : LongOptionTable()) {
      if (row.name == mode.option) {
        line += "--" + std::string(row.name);
        if (!row.value_name.empty() && !row.value_name.starts_with("[=")) line += " x";
        line += " ";
      }
      const bool open = mode.yields_to_option_words;
      if (!open && (!ModeTakes(mode, row.name) || row.name == mode.option)) continue;
      offered.push_back("--" + std::string(row.name));
      if (row.letter != 0) offered.push_back(std::string("-") + row.letter);
    }
    cases.push_back({line + "-", offered});
  }
  ExpectOffers(cases, f);
}

// Every option word of the kind table; release and extract after those that
// have a module, the next option word after those with a default file.
TEST(Completion, KnowsEveryOptionWord) {
  Fixture f;
  std::set<std::string> words;
  std::vector<Case> cases;
  for (int code = 1; code <= kMaxKindCode; ++code) {
    const ModuleKind* row = KindByCode(static_cast<std::uint8_t>(code));
    if (row == nullptr) continue;
    const std::string word(row->option_word);
    words.insert(Lower(word));
    if (code == kOther) continue;
    const bool alone = code == kDisplay;
    const bool module = !alone && code != kBtVga;
    const bool next_word = !row->default_file.empty();
    const std::string line = "tolvex bios.bin " + word + " ";
    cases.push_back({line + "vg", alone ? Words{} : Words{"vga.rom"}});
    cases.push_back({line + "re", module ? Words{"release"} : Words{}});
    cases.push_back({line + "/pc", next_word ? Words{"/pci"} : Words{}});
  }
  ExpectOffers(cases, f);
  for (const Shell& shell : kShells) {
    const std::vector<Words> offered = Offered(shell, f, {"tolvex bios.bin /"});
    std::set<std::string> lower;
    for (const std::string& w : offered[0]) lower.insert(Lower(w));
    EXPECT_EQ(lower, words) << shell.name;
  }
}

TEST(Completion, InstalledWhereTheShellsLook) {
  ScratchDir dir;
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun run = RunTool(
      "/usr/bin/env",
      {"cmake", "--install", TOLVEX_BINARY_DIR, "--prefix", (dir / "prefix").string()}, options);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::filesystem::path share = dir / "prefix" / "share";
  EXPECT_EQ(ReadFileBytes(share / "bash-completion" / "completions" / "tolvex"),
            ReadFileBytes(kSource / "completion" / "tolvex"));
  EXPECT_EQ(ReadFileBytes(share / "zsh" / "vendor-completions" / "_tolvex"),
            ReadFileBytes(kSource / "completion" / "_tolvex"));
  for (const char* page : {"tolvex.1.gz", "orbm2tiff.1.gz"})
    EXPECT_TRUE(std::filesystem::exists(share / "man" / "man1" / page)) << page;
}

}  // namespace
}  // namespace tolvex::test
