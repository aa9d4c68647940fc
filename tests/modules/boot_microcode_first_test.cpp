// An update whose processors the boot block's own microcode table also
// names is not the one the board loads: the BIOS loads the boot block's copy
// first. The add says so, the list marks the pair, --json carries both; the
// boot block's table itself is never edited.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "tests/modules/tool_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kBoot03 = MakeUpdate({.cpuid = 0x068A, .flags = 0x10, .revision = 0x03});
const Bytes kOther = MakeUpdate({.cpuid = 0x0686, .flags = 0x04, .revision = 0x08, .seed = 4});

struct BootFixture : ToolFixture {
  BootFixture() {
    recipe.boot_microcode = {kBoot03, kOther};
    recipe.modules = {RomModule(0x4001, "CPUCODE.BIN", kOther)};
    Build();
  }
  ToolRun Tool(std::vector<std::string> options) const {
    options.push_back(kImageName);
    return RunIn(dir, options);
  }
};

const std::string kNotice =
    "Notice: the boot block holds 068A flags 10 at revision 03, which the BIOS loads first; "
    "revision 05 of the module is not loaded\n";

struct AddCase {
  const char* name;
  TestUpdate update;
  bool notice;
};

TEST(BootMicrocodeFirst, TheAddSaysTheBootBlocksCopyIsLoaded) {
  const AddCase cases[] = {
      {"newer_revision_same_flags", {.cpuid = 0x068A, .flags = 0x10, .revision = 0x05}, true},
      {"overlapping_flags", {.cpuid = 0x068A, .flags = 0x30, .revision = 0x05}, true},
      {"other_flags", {.cpuid = 0x068A, .flags = 0x02, .revision = 0x05}, false},
      {"other_cpuid", {.cpuid = 0x068B, .flags = 0x10, .revision = 0x05}, false},
      {"the_boot_blocks_own_revision", {.cpuid = 0x068A, .flags = 0x10, .revision = 0x03}, false},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    BootFixture f;
    f.Put("new.bin", MakeUpdate(c.update));
    const ToolRun run = f.Tool({"--microcode-add", "new.bin"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Notice: the boot block holds") != std::string::npos, c.notice)
        << run.out;
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    // The boot block's table stays as it was: the image changed only in the
    // compressed area and the checksum places, which CheckChangedImage holds.
    ASSERT_FALSE(chain.empty());
  }
}

TEST(BootMicrocodeFirst, TextAndJsonOfTheAddAndTheList) {
  BootFixture f;
  f.Put("new.bin", MakeUpdate({.cpuid = 0x068A, .flags = 0x10, .revision = 0x05}));
  const ToolRun dry = f.Tool({"--dry-run", "--microcode-add", "new.bin"});
  EXPECT_NE(dry.out.find("added 068A flags 10 revision 05\n" + kNotice), std::string::npos)
      << dry.out;

  const ToolRun add = f.Tool({"--json", "--microcode-add", "new.bin"});
  ASSERT_EQ(add.exit_status, 0) << add.out << add.err;
  const auto doc = nlohmann::json::parse(add.out);
  ASSERT_EQ(doc["changes"].size(), 1u) << add.out;
  const auto& change = doc["changes"][0];
  EXPECT_EQ(change["action"], "added");
  EXPECT_EQ(change["boot_block_loads_first"],
            nlohmann::json({{"index", 1}, {"cpuid", "068A"}, {"flags", "10"}, {"revision", "03"}}));
  EXPECT_EQ(change["notice"], kNotice.substr(8, kNotice.size() - 9));

  const ToolRun list = f.Tool({"--microcode-list"});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  EXPECT_NE(list.out.find("05        2025-03-14  valid  not loaded: boot block 1 (revision 03) "
                          "is loaded first\n"),
            std::string::npos)
      << list.out;
  // The module's copy of the boot block's other update is the same
  // revision: nothing to mark.
  EXPECT_EQ(list.out.find("not loaded"), list.out.rfind("not loaded")) << list.out;

  const ToolRun json_list = f.Tool({"--json", "--microcode-list"});
  const auto listed = nlohmann::json::parse(json_list.out);
  unsigned marked = 0;
  for (const auto& u : listed["updates"]) {
    if (u["boot_block_loads_first"].is_null()) continue;
    ++marked;
    EXPECT_EQ(u["source"], "module");
    EXPECT_EQ(u["revision"], "05");
    EXPECT_EQ(u["boot_block_loads_first"]["revision"], "03");
  }
  EXPECT_EQ(marked, 1u) << json_list.out;
}

bool KeepsABootBlockUpdate(const CensusImage& image) {
  return !image.boot_microcode.empty() && !image.boot_microcode.front().empty;
}

TEST(BootMicrocodeFirst, SomeTwinsKeepUpdatesInTheBootBlock) {
  EXPECT_GT(TwinIndices(KeepsABootBlockUpdate).size(), 0u);
}

// One case per twin, so that ctest runs them side by side.
class BootTableTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, BootTableTwin,
                         testing::ValuesIn(TwinIndices(KeepsABootBlockUpdate)),
                         [](const auto& info) { return TwinCaseName(info.param); });

// On every twin whose boot block keeps updates: a newer revision of its
// first update, added to the module, gets the notice naming the boot
// block's revision, and the list marks it.
TEST_P(BootTableTwin, ANewerRevisionAddedToTheModuleIsNotLoaded) {
  const CensusUpdate& boot = image.boot_microcode.front();
  std::uint32_t newest = boot.revision;
  if (image.microcode)
    for (const CensusUpdate& u : image.microcode->blocks)
      if (u.cpuid == boot.cpuid) newest = std::max(newest, u.revision);
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  WriteFileBytes(dir / "new.bin",
                 MakeUpdate({.cpuid = boot.cpuid, .flags = boot.flags, .revision = newest + 1}));
  const ToolRun add = RunTolvex({"--microcode-add", "new.bin", "twin.bin"}, {.cwd = dir.path});
  ASSERT_EQ(add.exit_status, 0) << add.out << add.err;
  EXPECT_NE(add.out.find("Notice: the boot block holds " + HexDigits(boot.cpuid, 4) + " flags " +
                         HexDigits(boot.flags, 2) + " at revision " + HexDigits(boot.revision, 2) +
                         ", which the BIOS loads first; revision " + HexDigits(newest + 1, 2) +
                         " of the module is not loaded\n"),
            std::string::npos)
      << add.out;
  const ToolRun list = RunTolvex({"--microcode-list", "twin.bin"}, {.cwd = dir.path});
  EXPECT_NE(list.out.find("not loaded: boot block 1 (revision " + HexDigits(boot.revision, 2) +
                          ") is loaded first\n"),
            std::string::npos)
      << list.out;
}

}  // namespace
}  // namespace tolvex::test
