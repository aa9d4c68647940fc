// `tolvex --json IMAGE OPTION-WORDS`: one document with a result per option,
// also when an option fails or the codec stops the run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lzh/module_header.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// Runs the built tool with --json in a scratch directory and compares the parsed document with the
// exit status and the image left on disk. A test writes its input files, passes the arguments to
// RunIn and gets the process result and the document back as one JsonRun. The results array
// follows the order of the option words, so the tests index it by position. The runs covered
// succeed, fail in an option, stop in the codec or end before an option is tried.
struct JsonRun {
  ToolRun run;
  json doc;
};

// Compares the document's exit status with the process's own, so the tests needn't. json::parse
// throws on empty output or on text after the document, which fails the calling test here.
JsonRun RunIn(const ScratchDir& dir, const std::vector<std::string>& args) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  JsonRun r;
  r.run = RunTolvex(args, options);
  r.doc = json::parse(r.run.out);  // whatever happened, one document
  EXPECT_EQ(r.doc["exit_status"], r.run.exit_status);
  return r;
}

TestImageSpec WithOem() {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  recipe.checksums = true;
  return recipe;
}

TEST(JsonResults, OneResultPerOption) {
  ScratchDir dir;
  const auto image = BuildTestImage(WithOem());
  WriteFileBytes(dir / "bios.bin", image);
  WriteFileBytes(dir / "new.bin", PatternBytes(500, 9));
  // Four options give three results: /oem1, /oem0 and /vga fill positions 0 to 2, while /err has
  // no entry and shows in the exit status.
  const JsonRun r = RunIn(dir, {"--json", "bios.bin", "/oem1", "new.bin", "/oem0", "release",
                                "/vga", "none.rom", "/err"});
  EXPECT_EQ(r.run.exit_status, 1);  // /err and a failed option
  const json& results = r.doc["results"];
  // Stops the test on a wrong count, because indexing a const array past its end is undefined.
  ASSERT_EQ(results.size(), 3u) << r.doc.dump(2);
  EXPECT_EQ(results[0]["kind"], "OEM1");
  EXPECT_EQ(results[0]["argument"], "new.bin");
  EXPECT_EQ(results[0]["ok"], true);
  EXPECT_NE(results[0]["message"].get<std::string>().find("Adding new.bin"), std::string::npos);
  EXPECT_EQ(results[1]["kind"], "OEM0");
  EXPECT_EQ(results[1]["ok"], true);
  EXPECT_EQ(results[1]["message"], "[OEM0] ROM is release");
  EXPECT_EQ(results[2]["kind"], "VGA");
  EXPECT_EQ(results[2]["ok"], false);
  EXPECT_EQ(results[2]["message"], "Can't open none.rom file");
  EXPECT_EQ(results[2]["ends_the_options"], true);
  EXPECT_EQ(r.doc["image_changed"], true);
  EXPECT_NE(ReadFileBytes(dir / "bios.bin"), image);
}

TEST(JsonResults, FailuresCountWithoutErrToo) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(WithOem()));
  // The same failed /vga as above but without /err, so the status is 0 and the failure shows in
  // the result's ok.
  const JsonRun r = RunIn(dir, {"--json", "bios.bin", "/vga", "none.rom"});
  EXPECT_EQ(r.run.exit_status, 0);  // as the run without --json
  EXPECT_EQ(r.doc["results"][0]["ok"], false);
  EXPECT_EQ(r.doc["image_changed"], false);
}

TEST(JsonResults, AListingAmongTheOptionsComesAsData) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(WithOem()));
  const JsonRun r = RunIn(dir, {"--json", "-n", "bios.bin", "/oem0", "release", "/D"});
  // Index 1 belongs to /D, since /oem0 release took 0. The listing reflects the release although
  // the dry run leaves the file alone.
  const json& listed = r.doc["results"][1]["listing"];
  // The listing sees the release of the option before it.
  EXPECT_EQ(listed["modules"].size(), 1u) << listed.dump(2);
  EXPECT_EQ(r.doc["dry_run"], true);
  EXPECT_EQ(r.doc["image_changed"], false);
  EXPECT_NE(r.doc["message"].get<std::string>().find("Dry run: bios.bin was not changed"),
            std::string::npos);
}

TEST(JsonResults, AFatalCodecErrorStillGivesADocument) {
  // A VGA module whose first block announces more length codes than exist:
  // the add's walk decodes it and the codec stops the run.
  const TestModule broken = BadTableModule(0x4080, "OLDVGA.ROM");
  TestImageSpec recipe = WithOem();
  recipe.modules.push_back(broken);
  ScratchDir dir;
  const auto image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  WriteFileBytes(dir / "new.rom", MakeOptionRom(4, 0x1D0F, 0x0101));
  const JsonRun r = RunIn(dir, {"--json", "bios.bin", "/vga", "new.rom"});
  EXPECT_EQ(r.run.exit_status, 1);
  EXPECT_EQ(r.doc["fatal"], "Bad table") << r.doc.dump(2);
  // The option that was stopped is a failed result, with what it printed.
  ASSERT_EQ(r.doc["results"].size(), 1u) << r.doc.dump(2);
  EXPECT_EQ(r.doc["results"][0]["option_word"], "/vga");
  EXPECT_EQ(r.doc["results"][0]["ok"], false);
  EXPECT_EQ(r.doc["results"][0]["ends_the_options"], true);
  EXPECT_EQ(r.doc["image_changed"], false);
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
}

TEST(JsonResults, ARunThatNeverStartsSaysWhy) {
  ScratchDir dir;
  const JsonRun missing = RunIn(dir, {"--json", "none.bin", "/vga", "a.rom"});
  EXPECT_TRUE(missing.doc["results"].empty());
  EXPECT_EQ(missing.doc["message"], "none.bin file not found");
  // The image is missing here too, yet the absent file name after /vga is what gets reported:
  // syntax comes before the image.
  const JsonRun usage = RunIn(dir, {"--json", "none.bin", "/vga"});
  EXPECT_NE(usage.doc["message"].get<std::string>().find("Syntax:"), std::string::npos);
}

}  // namespace
}  // namespace tolvex::test
