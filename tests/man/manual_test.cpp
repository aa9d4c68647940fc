// The manual pages as man(1) shows them: FILES names what a run leaves in
// the current directory and where the package puts the program, SEE ALSO
// names every page the text refers to, and orbm2tiff(1)'s example runs as
// written, without a prompt to answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const fs::path kSource = TOLVEX_SOURCE_DIR;

ToolOptions Plain(const ScratchDir& dir) {
  ToolOptions options = PlainRunIn(dir);
  options.env["PATH"] = fs::path(TOLVEX_BINARY).parent_path().string() + ":" +
                        fs::path(ORBM2TIFF_BINARY).parent_path().string() + ":/usr/bin:/bin";
  options.env["LC_ALL"] = "C";
  options.env["MANWIDTH"] = "80";
  return options;
}

// The page as man shows it, in plain ASCII.
std::string Rendered(const std::string& page) {
  ScratchDir dir;
  const ToolRun run =
      RunTool("/usr/bin/man", {"-l", (kSource / "man" / page).string()}, Plain(dir));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "") << page;
  return run.out;
}

// The lines of one section, without its heading; indentation dropped.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const bool is_heading = !line.empty() && line[0] != ' ';
    if (is_heading) {
      inside = line == heading;
      continue;
    }
    const std::size_t text_start = line.find_first_not_of(' ');
    if (inside && text_start != std::string::npos) lines.push_back(line.substr(text_start));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The files a run leaves in its directory that were not there before.
Words LeftBehind(const Words& args) {
  ScratchDir dir;
  fs::copy_file(kSource / "samples" / "sample.bin", dir / "bios.bin");
  RunTolvex({"-q", "--slot", "1", "--output", "video.rom", "bios.bin", "/vga", "extract"},
            Plain(dir));
  const Words before = ListDirectory(dir.path);
  const ToolRun run = RunTolvex(args, Plain(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  Words left;
  for (const std::string& name : ListDirectory(dir.path))
    if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
  return left;
}

TEST(Manual, FilesNamesWhatARunLeavesAndWhereTheProgramLies) {
  const std::string files = Joined(Section(Rendered("tolvex.1"), "FILES"));
  for (const char* installed : {"/usr/bin/tolvex", "/usr/share/man/man1/tolvex.1.gz",
                                "/usr/share/bash-completion/completions/tolvex"})
    EXPECT_NE(files.find(installed), std::string::npos) << installed << "\n" << files;
  const Words adds[] = {{"bios.bin", "/vga", "video.rom"}, {"bios.bin", "/oem1", "video.rom"}};
  std::set<std::string> left;
  for (const Words& add : adds)
    for (const std::string& name : LeftBehind(add)) left.insert(name);
  EXPECT_FALSE(left.empty());
  for (const std::string& name : left)
    EXPECT_NE(files.find(name + "\n"), std::string::npos) << name << "\n" << files;
}

TEST(Manual, SeeAlsoNamesEveryPageTheTextRefersTo) {
  for (const std::string page : {"tolvex.1", "orbm2tiff.1"}) {
    const std::string text = Rendered(page);
    const std::string see_also = Joined(Section(text, "SEE ALSO"));
    const std::string own = page.substr(0, page.find('.')) + "(";
    const std::regex reference("([a-z0-9][a-z0-9_-]*)\\(([1-8])\\)");
    std::set<std::string> referred;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
         it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[0];
      if (name.rfind(own, 0) != 0) referred.insert(name);
    }
    for (const std::string& name : referred)
      EXPECT_NE(see_also.find(name), std::string::npos) << page << ": " << name;
  }
}

TEST(Manual, Orbm2tiffExampleRunsAsWritten) {
  const std::vector<std::string> example = Section(Rendered("orbm2tiff.1"), "EXAMPLE");
  ASSERT_FALSE(example.empty());
  ScratchDir dir;
  // An image with both logos the example takes out: the sample's logo and an
  // EPA logo made of the sample's picture.
  fs::copy_file(kSource / "samples" / "sample.bin", dir / "bios.bin");
  const ToolRun epa = RunTolvex(
      {"-q", "bios.bin", "/epa", (kSource / "samples" / "logo.bmp").string()}, Plain(dir));
  ASSERT_EQ(epa.exit_status, 0) << epa.out << epa.err;
  // Nothing on standard input: a prompt would get no answer.
  const ToolRun run = RunTool("/bin/bash", {"-e", "-c", Joined(example)}, Plain(dir));
  EXPECT_EQ(run.exit_status, 0) << Joined(example) << run.out << run.err;
  for (const char* tiff : {"logo.tiff", "epa.tiff"}) {
    const ToolRun info = RunTool("/usr/bin/tiffinfo", {tiff}, Plain(dir));
    EXPECT_EQ(info.exit_status, 0) << tiff << ": " << info.err;
    EXPECT_NE(info.out.find("Photometric Interpretation: palette"), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace tolvex::test
