// Runs under an address-space limit (ulimit -v), end to end on the real
// binary: from the lowest limit the program starts under up to one it
// succeeds under, every run ends with status 0 or 1 and a reason, never an
// abort, and leaves the image as it was, or changed with a line that says so;
// a --json run always prints one document. Memory that runs out after the
// image took its place is said to have come after the change.
// The sanitizer build reserves more address space than any such limit
// allows, so these runs are made by the release build's tests only.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kChangedAllTheSame = "bios.bin was changed all the same";

struct Scene {
  ScratchDir dir;
  Bytes before;
  Bytes after;  // what the run makes without a limit
};

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.env = {{"NO_COLOR", "1"}};
  return options;
}

void Prepare(Scene& scene) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  scene.before = BuildTestImage(recipe);
  WriteFileBytes(scene.dir / "bios.bin", scene.before);
  WriteFileBytes(scene.dir / "oem.bin", PatternBytes(2000, 7));
  const ToolRun free = RunTolvex({"-q", "bios.bin", "/oem1", "oem.bin", "/err"}, In(scene.dir));
  ASSERT_EQ(free.exit_status, 0) << free.out << free.err;
  scene.after = ReadFileBytes(scene.dir / "bios.bin");
  ASSERT_NE(scene.after, scene.before);
}

ToolRun RunLimited(const Scene& scene, long kilobytes, const std::vector<std::string>& args) {
  std::vector<std::string> words = {
      "-c", "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" \"$@\"", TOLVEX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool("/bin/bash", words, In(scene.dir));
}

bool Says(const ToolRun& run, const std::string& text) {
  return run.out.find(text) != std::string::npos || run.err.find(text) != std::string::npos;
}

bool NamesNoMemory(const ToolRun& run) {
  return Says(run, "Out of memory") || Says(run, "Cannot allocate memory");
}

TEST(MemoryLimit, EveryLimitEndsWithAReasonAndTheImageWholeOrChanged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool changes;
    bool json;
  };
  const Case cases[] = {
      {"changing_run", {"-q", "bios.bin", "/oem1", "oem.bin", "/err"}, true, false},
      {"changing_json_run", {"--json", "bios.bin", "/oem1", "oem.bin", "/err"}, true, true},
      {"listing", {"bios.bin", "/D"}, false, false},
  };
  constexpr long kFirst = 4000, kStep = 48, kLast = 65536;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    Prepare(scene);
    bool started = false;
    int stops = 0;
    long limit = kFirst;
    for (; limit <= kLast; limit += kStep) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit));
      WriteFileBytes(scene.dir / "bios.bin", scene.before);
      const ToolRun run = RunLimited(scene, limit, c.args);
      if (!started && run.exit_status == 127) continue;  // the loader could not map the program
      started = true;
      ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.out << run.err;
      EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
      const Bytes image = ReadFileBytes(scene.dir / "bios.bin");
      if (run.exit_status == 1) {
        ++stops;
        EXPECT_TRUE(NamesNoMemory(run)) << run.out << run.err;
        if (image != scene.before) {
          EXPECT_EQ(image, scene.after);
          if (!c.json) {
            EXPECT_TRUE(Says(run, kChangedAllTheSame)) << run.out << run.err;
          }
        }
      } else {
        EXPECT_EQ(image, c.changes ? scene.after : scene.before);
      }
      if (c.json) {
        const nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << run.out << run.err;
        EXPECT_EQ(doc.value("exit_status", -1), run.exit_status) << run.out;
        EXPECT_EQ(doc.value("image_changed", false), image != scene.before) << run.out;
      }
      for (const std::string& name : ListDirectory(scene.dir.path))
        EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << name;
      if (run.exit_status == 0) break;
    }
    EXPECT_TRUE(started);
    EXPECT_GT(stops, 0) << "no limit stopped the run";
    EXPECT_LE(limit, kLast) << "no limit let the run succeed";
  }
}

// Allocations fail from a point after the rename onto the image on: the
// changed image stays, and the run says that it was changed, in the
// document too; for the option words and for a long mode that changes the
// image.
TEST(MemoryLimit, MemoryThatRunsOutAfterTheCommitSaysTheImageChanged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool json;
  };
  const Case cases[] = {
      {"microcode_add", {"--microcode-add", "update.bin", "bios.bin"}, false},
      {"microcode_add_json", {"--json", "--microcode-add", "update.bin", "bios.bin"}, true},
      {"option_words", {"-q", "bios.bin", "/oem1", "oem.bin", "/err"}, false},
      {"option_words_json", {"--json", "bios.bin", "/oem1", "oem.bin", "/err"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    Prepare(scene);
    WriteFileBytes(scene.dir / "update.bin", MakeMicrocodeUpdate(0x11, 0x0652));
    WriteFileBytes(scene.dir / "bios.bin", scene.before);
    const ToolRun free = RunTolvex(c.args, In(scene.dir));
    ASSERT_EQ(free.exit_status, 0) << free.out << free.err;
    const Bytes after = ReadFileBytes(scene.dir / "bios.bin");
    ASSERT_NE(after, scene.before);
    for (const int spared : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233}) {
      SCOPED_TRACE(std::to_string(spared) + " allocations spared");
      WriteFileBytes(scene.dir / "bios.bin", scene.before);
      ToolOptions options = In(scene.dir);
      options.env["LD_PRELOAD"] = TOLVEX_MEMORY_SHIM;
      options.env["TOLVEX_SHIM_NO_MEMORY_AFTER"] = "bios.bin:" + std::to_string(spared);
      const ToolRun run = RunTolvex(c.args, options);
      EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), after);
      ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.out << run.err;
      EXPECT_FALSE(Says(run, "not changed")) << run.out << run.err;
      if (c.json) {
        const nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << run.out << run.err;
        // The long modes' own document says "changed".
        EXPECT_TRUE(doc.value("image_changed", false) || doc.value("changed", false)) << run.out;
        EXPECT_EQ(doc.value("exit_status", run.exit_status), run.exit_status) << run.out;
      } else if (run.exit_status == 1) {
        EXPECT_TRUE(Says(run, kChangedAllTheSame)) << run.out << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::test
