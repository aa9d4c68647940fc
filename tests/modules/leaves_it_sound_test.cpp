// A changing run that exits 0 leaves the image at least as sound as it found
// it: a release or microcode edit that would turn the leftovers after the
// chain into a module that does not decode, or move the chain over a
// boot-block marker record that lies inside the compressed area, is refused
// and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One update: taking it out takes the module out, as a release does.
const Bytes kUpdates = MakeUpdate({.cpuid = 0x0681, .flags = 0x10, .revision = 0x11});

Bytes Logo16() {
  Bytes b = {'Q', 'Z', 'B', 'M', 136, 0, 126, 0};
  b.resize(8 + 4 * 17 * 126, 0x5A);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 48, 0x21);
  return b;
}

// The chain: microcode, EPA logo, an OEM module sized so that the chain ends
// 57 bytes before the area end, under the walk's limit; those 57 bytes hold
// the first bytes of the microcode module again, as a longer module once
// there leaves them. The walks stop at the limit, so the image is sound; a
// move down brings the copy within their reach.
TestImageSpec WithHeaderCopyAfterTheChain() {
  constexpr std::uint32_t kGap = 57;
  TestImageSpec recipe = ModuleTestSpec();
  const TestModule microcode = RomModule(0x4001, "CPUCODE.BIN", kUpdates);
  recipe.modules = {microcode, MakeTestModule(0x4002, "EPA.BIN", Logo16()),
                    RomModule(0x4012, "OEM.BIN", {})};
  const TestImagePlaces places = PlacesOf(recipe);
  recipe.modules.back() =
      RomModule(0x4012, "OEM.BIN", PatternBytes(places.area_end - kGap - places.chain_end, 5));
  Bytes copy = MakeModuleBytes(microcode);
  copy.resize(kGap);
  TestModule leftovers;
  leftovers.raw = copy;
  recipe.modules.push_back(leftovers);
  return recipe;
}

struct MoveCase {
  const char* name;
  std::vector<std::string> args;  // a leading long option puts the image last
  bool refused;
};

ToolRun Tolvex(const ToolFixture& f, std::vector<std::string> args) {
  if (args.front().starts_with("--"))
    args.push_back(kImageName);
  else
    args.insert(args.begin(), kImageName);
  return RunTolvex(args, {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
}

TEST(LeavesItSound, AMoveThatBreaksTheLeftoversIntoAModuleIsRefused) {
  const MoveCase cases[] = {
      {"cpucode_release", {"/cpucode", "release", "/err"}, true},
      {"epa_release", {"/epa", "release", "/err"}, true},
      // The rebuilt module goes in where the copy came to lie: sound.
      {"microcode_remove_of_the_last_update", {"--microcode-remove", "681"}, false},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe = WithHeaderCopyAfterTheChain();
    f.Build();
    const ToolRun verify = Tolvex(f, {"--verify"});
    ASSERT_EQ(verify.exit_status, 0) << verify.out;
    const ToolRun run = Tolvex(f, c.args);
    EXPECT_EQ(run.exit_status, c.refused ? 1 : 0) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_EQ(
        said.find("the changed image would be less sound than it was: module \"CPUCODE.BIN\"") !=
            std::string::npos,
        c.refused)
        << said;
    if (c.refused) {
      EXPECT_NE(said.find("does not decode"), std::string::npos) << said;
      EXPECT_NE(said.find("; nothing changed"), std::string::npos) << said;
      EXPECT_EQ(f.Image(), f.before);
    } else {
      EXPECT_NE(f.Image(), f.before);
    }
    const ToolRun after = Tolvex(f, {"--verify"});
    EXPECT_EQ(after.exit_status, 0) << after.out;
  }
}

// A damaged image whose marker record lies inside the compressed area, over
// the data of the OEM module that follows the microcode module (it spans
// 10840h to about 14860h); a VSA module after it.
TestImageSpec WithMarkerInTheArea() {
  TestImageSpec recipe = ModuleTestSpec();
  recipe.marker_window = 1;  // window base 10000h: the area runs to 1E000h
  recipe.marker_offset = 0x2000;
  recipe.modules = {RomModule(0x4001, "CPUCODE.BIN", kUpdates),
                    RomModule(0x4012, "OEM.BIN", PatternBytes(0x4000, 6)),
                    RomModule(0x4004, "VSA.BIN", PatternBytes(0x300, 7))};
  return recipe;
}

TEST(LeavesItSound, AMoveOverTheMarkerRecordIsRefused) {
  const MoveCase cases[] = {
      {"release_moves_the_module_holding_it", {"/cpucode", "release", "/err"}, true},
      {"microcode_remove_moves_it_too", {"--microcode-remove", "681"}, true},
      {"release_of_the_module_holding_it", {"/oem0", "release", "/err"}, true},
      {"release_after_it", {"/vsa", "release", "/err"}, false},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe = WithMarkerInTheArea();
    f.Build();
    const ToolRun run = Tolvex(f, c.args);
    EXPECT_EQ(run.exit_status, c.refused ? 1 : 0) << run.out << run.err;
    const std::string said = run.out + run.err;
    EXPECT_EQ(said.find("the change would write over the boot-block marker record \"*BBSS*\" at "
                        "12000h, which lies inside the compressed area; nothing changed") !=
                  std::string::npos,
              c.refused)
        << said;
    if (c.refused) {
      EXPECT_EQ(f.Image(), f.before);
    } else {
      EXPECT_NE(f.Image(), f.before);
    }
    // The marker is where it was: the next run finds the same layout.
    const ToolRun sums = Tolvex(f, {"--rewrite-checksums"});
    EXPECT_EQ(sums.exit_status, 0) << sums.out << sums.err;
  }
}

}  // namespace
}  // namespace tolvex::test
