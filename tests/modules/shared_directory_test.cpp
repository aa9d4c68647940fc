// The current directory is not the run's to carry data in: runs on
// different images may share it, what they leave there is only the files
// meant for the user, a directory they cannot write to does not stop them,
// and a file that cannot be opened is never read as an empty one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TOLVEX_SOURCE_DIR) / "samples";

ToolOptions PlainIn(const fs::path& dir) {
  ToolOptions options;
  options.cwd = dir;
  options.env = {{"NO_COLOR", "1"}};
  return options;
}

// The sample's PCI ROM with one byte changed: a ROM of the device the
// sample's slot [A] holds, whose sum --fix-rom-checksum corrects.
Bytes BadSumLanRom() {
  ScratchDir dir;
  fs::copy_file(kSamples / "sample.bin", dir / "bios.bin");
  const ToolRun run = RunTolvex(
      {"--slot", "A", "--output", "lan.rom", "bios.bin", "/pci", "extract"}, PlainIn(dir.path));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  Bytes rom = ReadFileBytes(dir / "lan.rom");
  rom[100] ^= 1;
  return rom;
}

Bytes TinyLogoBmp() {
  BmpSpec picture{.width = 24, .height = 6, .bits = 4, .colours = DistinctColours(16)};
  for (std::uint32_t i = 0; i < 24 * 6; ++i)
    picture.pixels.push_back(static_cast<std::uint8_t>(i % 7 + 1));
  return MakeBmp(picture);
}

// One run of the trial: its own image and the files it reads.
struct Job {
  std::string image;
  Bytes image_bytes;
  std::vector<std::string> args;  // the image's name among them
};

// The inputs every job reads, written into dir.
void PutInputs(const fs::path& dir) {
  WriteFileBytes(dir / "badsum.rom", BadSumLanRom());
  fs::copy_file(kSamples / "updates.bin", dir / "updates.bin",
                fs::copy_options::overwrite_existing);
  WriteFileBytes(dir / "video.rom", MakeOptionRom(8, 0x1D0F, 0x7A21));
  WriteFileBytes(dir / "pic.bmp", TinyLogoBmp());
}

std::vector<Job> Jobs(std::size_t count) {
  const Bytes sample = ReadFileBytes(kSamples / "sample.bin");
  ToolFixture other;  // a second kind of image: the builder's, with a VGA ROM and microcode
  other.recipe.modules = {RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 0x7A21)),
                          RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0652)),
                          RomModule(0x4012, "OEM.BIN", PatternBytes(3000, 3))};
  other.Build();
  std::vector<Job> jobs = {
      {"a.bin", sample, {"--fix-rom-checksum", "a.bin", "/pci", "badsum.rom", "/err"}},
      {"b.bin", other.before, {"--microcode-add", "updates.bin", "b.bin"}},
      {"c.bin", other.before, {"c.bin", "/vga", "video.rom", "/err"}},
      {"d.bin", sample, {"d.bin", "/logo", "pic.bmp", "/oem1", "badsum.rom", "/err"}},
  };
  jobs.resize(count);
  return jobs;
}

std::string ShellWord(const std::string& word) { return "'" + word + "'"; }

// Each job alone in a directory of its own, then count rounds of all of them
// at once in one directory: every run must end as it ends alone.
void TrialInOneDirectory(std::size_t count, unsigned rounds) {
  const std::vector<Job> jobs = Jobs(count);
  std::vector<Bytes> alone;
  for (const Job& job : jobs) {
    ScratchDir dir;
    PutInputs(dir.path);
    WriteFileBytes(dir / job.image, job.image_bytes);
    const ToolRun run = RunTolvex(job.args, PlainIn(dir.path));
    ASSERT_EQ(run.exit_status, 0) << run.out;
    alone.push_back(ReadFileBytes(dir / job.image));
    ASSERT_NE(alone.back(), job.image_bytes) << job.image << " is changed by its run";
  }
  std::string script;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    script += "(" + ShellWord(TOLVEX_BINARY);
    for (const std::string& arg : jobs[i].args) script += " " + ShellWord(arg);
    script += " >/dev/null 2>&1; echo $? >" + std::to_string(i) + ".status) & ";
  }
  script += "wait";

  ScratchDir shared;
  PutInputs(shared.path);
  unsigned wrong = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    for (const Job& job : jobs) WriteFileBytes(shared / job.image, job.image_bytes);
    const ToolRun all = RunTool("/bin/sh", {"-c", script}, PlainIn(shared.path));
    ASSERT_EQ(all.exit_status, 0) << all.err;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Bytes status = ReadFileBytes(shared / (std::to_string(i) + ".status"));
      const bool same = ReadFileBytes(shared / jobs[i].image) == alone[i];
      if (status != Bytes{'0', '\n'} || !same) {
        ++wrong;
        ADD_FAILURE() << "round " << round << ": " << jobs[i].image << " "
                      << (same ? "as alone" : "not as alone") << ", status "
                      << std::string(status.begin(), status.end());
      }
    }
  }
  EXPECT_EQ(wrong, 0u) << "of " << rounds * jobs.size() << " runs";
}

// A hundred rounds in five trials of twenty, each in a directory of its
// own, so that ctest runs the trials side by side.
constexpr unsigned kTrials = 5;
constexpr unsigned kRoundsPerTrial = 20;

class SharedDirectoryTrial : public testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Rounds, SharedDirectoryTrial, testing::Range(0u, kTrials),
                         [](const auto& info) {
                           return "rounds_" + std::to_string(info.param * kRoundsPerTrial + 1) +
                                  "_to_" + std::to_string((info.param + 1) * kRoundsPerTrial);
                         });

TEST_P(SharedDirectoryTrial, TwoRunsOnDifferentImagesEachEndAsAlone) {
  TrialInOneDirectory(2, kRoundsPerTrial);
}

TEST_P(SharedDirectoryTrial, FourRunsOnDifferentImagesEachEndAsAlone) {
  TrialInOneDirectory(4, kRoundsPerTrial);
}

// The names in dir that were not there before.
std::set<std::string> NewNames(const std::vector<std::string>& before, const fs::path& dir) {
  std::set<std::string> added;
  for (const std::string& name : ListDirectory(dir))
    if (std::find(before.begin(), before.end(), name) == before.end()) added.insert(name);
  return added;
}

// The leak checker of the sanitizer build cannot run under ptrace: a traced
// run without it is the same run.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// The files the run creates anywhere (opens with O_CREAT or O_TMPFILE), by
// the path it gave, as strace sees them.
std::vector<std::string> CreatedPaths(const std::vector<std::string>& args,
                                      const ToolOptions& options, ToolRun& run) {
  ScratchDir logs;
  const std::string log = (logs / "calls").string();
  std::vector<std::string> words = {"-f",         "-qq",
                                    "-o",         log,
                                    "-e",         "trace=openat,open,creat",
                                    "-e",         "status=successful",
                                    "-E",         kNoLeakCheck,
                                    TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  run = RunTool("/usr/bin/strace", words, options);
  std::vector<std::string> paths;
  const Bytes text = ReadFileBytes(log);
  std::size_t start = 0;
  for (std::size_t end;
       (end = std::find(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\n') -
              text.begin()) < text.size();
       start = end + 1) {
    const std::string line(text.begin() + static_cast<std::ptrdiff_t>(start),
                           text.begin() + static_cast<std::ptrdiff_t>(end));
    if (line.find("O_CREAT") == std::string::npos && line.find("O_TMPFILE") == std::string::npos)
      continue;
    const std::size_t open_quote = line.find('"');
    const std::size_t close_quote = line.find('"', open_quote + 1);
    if (open_quote != std::string::npos && close_quote != std::string::npos)
      paths.push_back(line.substr(open_quote + 1, close_quote - open_quote - 1));
  }
  return paths;
}

// A file the run may create in the current directory: one of the names it
// is meant to leave, or the hidden name one of those (or the image) is
// written under before its rename.
bool MayCreate(const std::string& path, const std::set<std::string>& names) {
  const std::string name = fs::path(path).filename().string();
  for (const std::string& meant : names) {
    if (name == meant) return true;
    if (name.rfind("." + meant + ".tolvex-", 0) == 0) return true;
  }
  return false;
}

TEST(SharedDirectory, OnlyTheFilesMeantForTheUserAreLeft) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::set<std::string> left;
  };
  const std::vector<Case> cases = {
      {"listing", {"bios.bin", "/D"}, {}},
      {"add", {"bios.bin", "/oem1", "payload.bin", "/err"}, {"bios.rom"}},
      {"add beside a ROM it decodes",
       {"bios.bin", "/vga", "video.rom", "/err"},
       {"bios.rom", "original.tmp"}},
      {"logo and text",
       {"bios.bin", "/logo", "pic.bmp", "/mib", "notes.txt", "/err"},
       {"bios.rom"}},
      {"program", {"bios.bin", "/oem2", "tool.exe", "/err"}, {"bios.rom"}},
      {"release", {"--slot", "1", "bios.bin", "/vga", "release", "/err"}, {}},
      {"extract", {"--output", "out.bin", "bios.bin", "/oem0", "extract", "/err"}, {"out.bin"}},
      {"microcode add", {"--microcode-add", "updates.bin", "bios.bin"}, {}},
      {"microcode list and extract", {"--microcode-list", "bios.bin"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 0x7A21)),
                        RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0652)),
                        RomModule(0x4012, "OEM.BIN", PatternBytes(3000, 3))};
    f.Build();
    f.Put("payload.bin", PatternBytes(5000, 7));
    f.Put("video.rom", MakeOptionRom(8, 0x1D0F, 0x7A21));
    f.Put("pic.bmp", TinyLogoBmp());
    f.Put("notes.txt", {'h', 'i', '\n'});
    Bytes program = PatternBytes(800, 4);
    program[0] = 'M';
    program[1] = 'Z';
    program[8] = 2;  // a header of 32 bytes
    program[9] = 0;
    f.Put("tool.exe", program);
    fs::copy_file(kSamples / "updates.bin", f.dir / "updates.bin");
    const std::vector<std::string> before = ListDirectory(f.dir.path);
    ToolRun run;
    const std::vector<std::string> created = CreatedPaths(c.args, PlainIn(f.dir.path), run);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(NewNames(before, f.dir.path), c.left) << run.out;
    // Not even for a moment: no file but those is made there.
    std::set<std::string> meant = c.left;
    meant.insert(kImageName);
    for (const std::string& path : created)
      EXPECT_TRUE(MayCreate(path, meant)) << "created " << path;
  }
}

// root may write anywhere: the runs are made as nobody then.
ToolRun RunAsNobody(const std::vector<std::string>& args, const ToolOptions& options) {
  if (geteuid() != 0) return RunTolvex(args, options);
  std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/usr/bin/setpriv", words, options);
}

// The user's image in a directory of theirs; the current directory one they
// may only read. The changes go in; what would be left for the user there
// is a notice.
TEST(SharedDirectory, AReadOnlyCurrentDirectoryBesideAWritableImageDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // IMAGE stands for the image's path
    const char* notice;             // in the output, or empty
  };
  const std::vector<Case> cases = {
      {"add", {"IMAGE", "/oem1", "payload.bin", "/err"}, "Notice: bios.rom could not be written ("},
      {"add beside a ROM it decodes",
       {"IMAGE", "/vga", "video.rom", "/err"},
       "Notice: bios.rom, original.tmp could not be written ("},
      {"microcode add", {"--microcode-add", "updates.bin", "IMAGE"}, ""},
      {"release", {"--slot", "1", "IMAGE", "/vga", "release", "/err"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 0x7A21)),
                        RomModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(1, 0x0652))};
    f.Build();
    const fs::path work = f.dir / "work";
    const fs::path images = f.dir / "images";
    fs::create_directory(work);
    fs::create_directory(images);
    WriteFileBytes(work / "payload.bin", PatternBytes(5000, 7));
    WriteFileBytes(work / "video.rom", MakeOptionRom(8, 0x1D0F, 0x7A21));
    fs::copy_file(kSamples / "updates.bin", work / "updates.bin");
    fs::rename(f.dir / kImageName, images / kImageName);
    const uid_t user = geteuid() == 0 ? 65534 : geteuid();
    ASSERT_EQ(chown(images.c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown((images / kImageName).c_str(), user, static_cast<gid_t>(-1)), 0);
    chmod(f.dir.path.c_str(), 0755);
    chmod(work.c_str(), 0555);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg == "IMAGE") arg = (images / kImageName).string();
    const ToolRun run = RunAsNobody(args, PlainIn(work));
    chmod(work.c_str(), 0755);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(ReadFileBytes(images / kImageName), f.before) << run.out;
    if (*c.notice != '\0') {
      EXPECT_NE(run.out.find(c.notice), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("Permission denied); the image does not depend on it"),
                std::string::npos)
          << run.out;
    }
    EXPECT_EQ(ListDirectory(work),
              (std::vector<std::string>{"payload.bin", "updates.bin", "video.rom"}));
  }
}

// strace's fault injection: the n-th openat of the run fails with EIO.
ToolRun RunWithFailedOpen(const std::vector<std::string>& args, const ToolOptions& options,
                          unsigned n) {
  std::vector<std::string> words = {
      "-f", "-qq",          "-o",         "/dev/null",
      "-e", "trace=openat", "-e",         "inject=openat:error=EIO:when=" + std::to_string(n),
      "-E", kNoLeakCheck,   TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/usr/bin/strace", words, options);
}

unsigned CountOpens(const std::vector<std::string>& args, const ToolOptions& options,
                    const fs::path& log) {
  std::vector<std::string> words = {"-f",           "-qq", "-o",         log.string(), "-e",
                                    "trace=openat", "-E",  kNoLeakCheck, TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  const ToolRun run = RunTool("/usr/bin/strace", words, options);
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const Bytes text = ReadFileBytes(log);
  return static_cast<unsigned>(std::count(text.begin(), text.end(), '\n'));
}

// An add beside a slot module of the same device decodes that module to
// compare: an open that fails anywhere in the run never ends it with exit 0
// and another image than the run makes alone (a failed read taken for an
// empty ROM put the new ROM in a new slot beside the old one). A run that
// stops leaves the image as it was, or says that the new one is in place.
TEST(SharedDirectory, AnOpenThatFailsIsNeverAnEmptyFile) {
  const std::vector<std::string> args = {"--fix-rom-checksum", "img.bin", "/pci", "badsum.rom",
                                         "/err"};
  const Bytes sample = ReadFileBytes(kSamples / "sample.bin");
  const Bytes rom = BadSumLanRom();
  ScratchDir alone;
  WriteFileBytes(alone / "img.bin", sample);
  WriteFileBytes(alone / "badsum.rom", rom);
  ScratchDir logs;
  const unsigned opens = CountOpens(args, PlainIn(alone.path), logs / "opens");
  const Bytes expected = ReadFileBytes(alone / "img.bin");
  ASSERT_NE(expected, sample);
  ASSERT_GT(opens, 5u);
  unsigned stopped = 0;
  for (unsigned n = 1; n <= opens; ++n) {
    SCOPED_TRACE("failed open " + std::to_string(n));
    ScratchDir dir;
    WriteFileBytes(dir / "img.bin", sample);
    WriteFileBytes(dir / "badsum.rom", rom);
    const ToolRun run = RunWithFailedOpen(args, PlainIn(dir.path), n);
    const Bytes after = ReadFileBytes(dir / "img.bin");
    if (run.exit_status == 0) {
      EXPECT_EQ(after, expected) << run.out;
      continue;
    }
    ++stopped;
    const bool said_in_place = run.out.find("in its place") != std::string::npos ||
                               run.out.find("may not last") != std::string::npos;
    EXPECT_TRUE(after == sample || (after == expected && said_in_place)) << run.out;
  }
  EXPECT_GT(stopped, 0u);
}

// A module whose packed data is empty decodes to nothing, in memory: no
// temporary file is made anywhere, so neither TMPDIR nor /tmp is needed.
TEST(SharedDirectory, AnEmptyModuleDecodesWithoutATemporaryFile) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "EMPTY.BIN", {}),
                      RomModule(0x4013, "OEM1.BIN", PatternBytes(300, 3))};
  f.Build();
  ToolOptions options = PlainIn(f.dir.path);
  options.env["TMPDIR"] = (f.dir / "no-such-dir").string();
  ToolRun verify;
  EXPECT_EQ(CreatedPaths({"--verify", kImageName}, options, verify), std::vector<std::string>{});
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("sound"), std::string::npos) << verify.out;
  ToolRun extract;
  for (const std::string& path : CreatedPaths(
           {"--output", "empty.out", kImageName, "/oem0", "extract", "/err"}, options, extract))
    EXPECT_TRUE(MayCreate(path, {"empty.out"})) << "created " << path;
  EXPECT_EQ(extract.exit_status, 0) << extract.out << extract.err;
  EXPECT_TRUE(fs::exists(f.dir / "empty.out"));
  EXPECT_EQ(fs::file_size(f.dir / "empty.out"), 0u);
}

}  // namespace
}  // namespace tolvex::test
