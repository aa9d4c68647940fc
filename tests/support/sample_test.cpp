// The bundled samples are what make-sample writes today: a change of the
// builder or of tolvex's logo conversion that would give other bytes shows
// here, and the samples are then made anew on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

TEST(BundledSamples, AreWhatTheBuilderMakes) {
  const std::filesystem::path samples = std::filesystem::path(TOLVEX_SOURCE_DIR) / "samples";
  struct Sample {
    std::vector<std::string> flags;
    const char* name;
  };
  for (const Sample& s : {Sample{{}, "sample.bin"}, Sample{{"--updates"}, "updates.bin"},
                          Sample{{"--logo"}, "logo.bmp"}}) {
    ScratchDir dir;
    std::vector<std::string> args = s.flags;
    args.push_back((dir / s.name).string());
    const ToolRun run = RunTool(MAKE_SAMPLE_BINARY, args, {.cwd = dir.path});
    ASSERT_EQ(run.exit_status, 0) << s.name << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir / s.name), ReadFileBytes(samples / s.name))
        << "samples/" << s.name << " differs from what make-sample writes";
  }
}

}  // namespace
}  // namespace tolvex::test
