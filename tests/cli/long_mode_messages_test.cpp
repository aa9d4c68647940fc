// The long-option modes through the real binary: a file that cannot be used
// is named with the system's reason, and a run asked for JSON gives a
// document whatever it ends in, each with its schema version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// An image with a microcode module, so that every mode has work to do.
TestImageSpec WithMicrocode() {
  TestImageSpec recipe;
  // The signature 0x0633 is the one that --microcode-remove 633 asks for below. The package added
  // in other runs carries 0x0634, so it is not an update the image already has.
  recipe.modules = {MakeTestModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(3, 0x0633)),
                    MakeTestModule(0x4012, "OEM0.BIN", PatternBytes(500, 2))};
  return recipe;
}

// How a name comes to be unusable.
enum class Unusable { kMissing, kDirectory, kUnderAFile, kNoPermission };

// One way for a name to be unusable, with the words expected after the path in the message. The
// path is relative to the scratch directory, as the tool is given it.
struct UnusableCase {
  const char* name;
  Unusable how;
  std::string path;
  std::string reason;
};

// Three of the reasons are the system's texts for ENOENT, ENOTDIR and EACCES. The directory has a
// wording of its own, because on Linux opening a directory for reading succeeds and yields no
// error to quote.
const UnusableCase kUnusable[] = {
    {"missing", Unusable::kMissing, "none.bin", "No such file or directory"},
    {"directory", Unusable::kDirectory, "folder", "not a regular file"},
    {"under a file", Unusable::kUnderAFile, "good.bin/x.bin", "Not a directory"},
    {"no permission", Unusable::kNoPermission, "locked.bin", "Permission denied"},
};

void MakeUnusable(const ScratchDir& dir, const UnusableCase& c) {
  switch (c.how) {
    // Nothing to set up for these two. none.bin must simply not exist, and good.bin/x.bin relies
    // on the caller having written good.bin as an ordinary file, so that the system refuses to
    // look beneath it.
    case Unusable::kMissing:
    case Unusable::kUnderAFile:
      return;
    case Unusable::kDirectory:
      std::filesystem::create_directory(dir / c.path);
      return;
    case Unusable::kNoPermission:
      // The content is a valid image, so the mode is the one thing that can make the run fail.
      WriteFileBytes(dir / c.path, BuildTestImage(WithMicrocode()));
      chmod((dir / c.path).c_str(), 0);
      return;
  }
}

// As a user without the privileges to read every file: root reads a file
// of mode 000, so root runs the tool as nobody.
ToolRun RunAsUser(const std::vector<std::string>& args, const ScratchDir& dir) {
  if (geteuid() != 0) return RunTolvex(args, PlainRunIn(dir));
  // User 65534 doesn't own the directory and needs the permissions for others to enter it and to
  // read good.bin. Without them every case would end in "Permission denied", whatever reason it is
  // meant to show.
  chmod(dir.path.c_str(), 0755);
  // setpriv wants a decision on the supplementary groups whenever --regid is given. Clearing them
  // also drops the groups of root, through which a file might still be readable.
  std::vector<std::string> wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      TOLVEX_BINARY};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return RunTool("/usr/bin/setpriv", wrapped, PlainRunIn(dir));
}

struct ModeCase {
  std::vector<std::string> args;  // "@" stands for the unusable name
  int status;
};

// Crosses 13 command lines with 4 unusable names, which makes 52 runs, each in a directory of its
// own. The two --diff lines expect status 2 and the others 1.
TEST(LongModeMessages, AnUnusableFileIsNamedWithTheReason) {
  const ModeCase modes[] = {
      {{"--verify", "@"}, 1},
      {{"--json", "--verify", "@"}, 1},
      {{"--json", "@"}, 1},
      {{"--list-roms", "@"}, 1},
      {{"--extract-all", "out", "@"}, 1},
      {{"--diff", "@", "good.bin"}, 2},
      {{"--diff", "good.bin", "@"}, 2},
      {{"--microcode-list", "@"}, 1},
      {{"--microcode-extract", "mc", "@"}, 1},
      {{"--microcode-add", "updates.bin", "@"}, 1},
      {{"--microcode-remove", "633", "@"}, 1},
      {{"--rewrite-checksums", "@"}, 1},
      {{"--microcode-add", "@", "good.bin"}, 1},  // the package
  };
  const std::vector<std::uint8_t> good = BuildTestImage(WithMicrocode());
  for (const UnusableCase& c : kUnusable) {
    for (const ModeCase& mode : modes) {
      std::vector<std::string> args = mode.args;
      std::string shown;
      for (std::string& arg : args) {
        // The name is put in before the argument joins the trace text, so a failure shows the
        // command line as it was run, such as "missing: --diff none.bin good.bin".
        if (arg == "@") arg = c.path;
        shown += " " + arg;
      }
      SCOPED_TRACE(std::string(c.name) + ":" + shown);
      ScratchDir dir;
      WriteFileBytes(dir / "good.bin", good);
      WriteFileBytes(dir / "updates.bin", MakeMicrocodeUpdate(4, 0x0634));
      MakeUnusable(dir, c);
      // Taken after the setup, so folder or locked.bin is already in it. A difference after the
      // run then comes from the tool, for instance an out or mc directory made before the image
      // was opened.
      const std::vector<std::string> before = ListDirectory(dir.path);
      const ToolRun run = RunAsUser(args, dir);
      EXPECT_EQ(run.exit_status, mode.status);
      // An exact match: the message is the sole line on standard error, with or without --json.
      EXPECT_EQ(run.err, "tolvex: " + c.path + ": " + c.reason + "\n");
      EXPECT_EQ(ListDirectory(dir.path), before) << "nothing made";
      EXPECT_EQ(ReadFileBytes(dir / "good.bin"), good);
      // With --json the one thing on standard output is the error document.
      const bool json_run = args.front() == "--json";
      if (!json_run) {
        EXPECT_EQ(run.out, "");
      } else {
        // The document carries the message without the "tolvex: " that begins the line on standard
        // error.
        EXPECT_EQ(json::parse(run.out)["error"], c.path + ": " + c.reason) << run.out;
      }
    }
  }
}

TEST(LongModeMessages, DirectoriesThatCannotBeMadeSayWhy) {
  const ModeCase modes[] = {
      {{"--extract-all", "plain", "good.bin"}, 1},
      {{"--microcode-extract", "plain", "good.bin"}, 1},
  };
  const std::string expected[] = {
      "tolvex: plain: not a directory\n",
      "tolvex: plain: can't create the directory: a file of that name exists\n",
  };
  // modes and expected are paired by index, so a case added to one needs its text at the same
  // place in the other.
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].args.front());
    ScratchDir dir;
    WriteFileBytes(dir / "good.bin", BuildTestImage(WithMicrocode()));
    WriteFileBytes(dir / "plain", {1, 2, 3});
    const ToolRun run = RunTolvex(modes[i].args, PlainRunIn(dir));
    EXPECT_EQ(run.exit_status, modes[i].status);
    EXPECT_EQ(run.err, expected[i]);
    // The file standing where the directory should go must keep its three bytes: it is neither
    // replaced nor emptied.
    EXPECT_EQ(ReadFileBytes(dir / "plain"), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

struct ErrorDocumentCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string error;
};

// Mistakes on the command line expect status 2, and files or directories that can't be used expect
// 1. --json counts even behind the refused option, although that option stops the run. The case
// without an image name needs an environment in which _last is unset.
TEST(JsonErrorDocument, ARunThatStopsEarlyStillGivesADocument) {
  const ErrorDocumentCase cases[] = {
      {"unknown option", {"--json", "--frobnicate", "bios.bin"}, 2, "--frobnicate: unknown option"},
      {"--json after the refused option",
       {"--frobnicate", "--json", "bios.bin"},
       2,
       "--frobnicate: unknown option"},
      {"bad value",
       {"--json", "--slot", "12", "bios.bin"},
       2,
       "--slot 12: takes one slot character"},
      {"--diff of one image", {"--json", "--diff", "bios.bin"}, 2, "--diff takes two image names"},
      {"no image named", {"--json", "/D"}, 2, "no image named, and _last is not set"},
      {"missing image",
       {"--json", "--list-roms", "none.bin"},
       1,
       "none.bin: No such file or directory"},
      {"missing package",
       {"--json", "--microcode-add", "none.upd", "bios.bin"},
       1,
       "none.upd: No such file or directory"},
      {"directory that is a file",
       {"--json", "--extract-all", "bios.bin", "bios.bin"},
       1,
       "bios.bin: not a directory"},
      {"two microcode options",
       {"--json", "--microcode-list", "--microcode-extract", "mc", "bios.bin"},
       2,
       "--microcode-extract: can't go with --microcode-list"},
  };
  for (const ErrorDocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<std::uint8_t> image = BuildTestImage(WithMicrocode());
    WriteFileBytes(dir / "bios.bin", image);
    const ToolRun run = RunTolvex(c.args, PlainRunIn(dir));
    EXPECT_EQ(run.exit_status, c.status);
    const json doc = json::parse(run.out);
    // Compares the whole object, so a fourth key would fail as well. Key order plays no part in
    // the comparison.
    EXPECT_EQ(doc, json({{"schema_version", 1}, {"error", c.error}, {"exit_status", c.status}}))
        << run.out;
    // Checks the beginning alone, because a refused option is followed by further text such as the
    // hint to try --help.
    EXPECT_EQ(run.err.rfind("tolvex: " + c.error + "\n", 0), 0u) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
  }
}

// Every kind of document names its schema first.
TEST(JsonErrorDocument, EveryDocumentCarriesItsSchemaVersion) {
  // The /vga run names a file that isn't there. That is a failed option inside a normal document,
  // so it must not produce the top-level error key checked below.
  const std::vector<std::vector<std::string>> runs = {
      {"--json", "bios.bin"},
      {"--json", "bios.bin", "/oem3", "oem.bin"},
      {"--json", "bios.bin", "/vga", "none.rom"},
      {"--json", "--verify", "bios.bin"},
      {"--json", "--list-roms", "bios.bin"},
      {"--json", "--diff", "bios.bin", "bios.bin"},
      {"--json", "--rewrite-checksums", "bios.bin"},
      {"--json", "--extract-all", "out", "bios.bin"},
      {"--json", "--microcode-list", "bios.bin"},
      {"--json", "--microcode-extract", "mc", "bios.bin"},
      {"--json", "--microcode-add", "updates.bin", "bios.bin"},
      {"--json", "--microcode-remove", "633", "bios.bin"},
  };
  for (const std::vector<std::string>& args : runs) {
    // Uses the second argument, so an entry needs at least two.
    SCOPED_TRACE(args[1] + " " + args.back());
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", BuildTestImage(WithMicrocode()));
    WriteFileBytes(dir / "oem.bin", PatternBytes(300, 4));
    WriteFileBytes(dir / "updates.bin", MakeMicrocodeUpdate(4, 0x0634));
    const ToolRun run = RunTolvex(args, PlainRunIn(dir));
    // Tested on the raw text because json sorts its keys when parsing, and the position of
    // schema_version would be lost.
    EXPECT_EQ(run.out.rfind("{\n  \"schema_version\": 1,\n", 0), 0u) << run.out;
    const json doc = json::parse(run.out);
    EXPECT_GT(doc.size(), 1u);
    EXPECT_FALSE(doc.contains("error")) << run.out;
  }
  // The manifest beside the extracted modules too.
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(WithMicrocode()));
  // Stops here if the extraction fails, since the manifest read next would not be there.
  ASSERT_EQ(RunTolvex({"--extract-all", "out", "bios.bin"}, PlainRunIn(dir)).exit_status, 0);
  const std::vector<std::uint8_t> manifest = ReadFileBytes(dir / "out" / "manifest.json");
  EXPECT_EQ(json::parse(manifest)["schema_version"], 1);
}

}  // namespace
}  // namespace tolvex::test
