// Exit status 0 means the option was carried out: a release or extract that
// finds nothing and a /btvga with no boot-block slot are failures for /err
// and in --json, each with its reason; a released EPA logo says how to keep
// the screen clean on boards that draw garbage in its place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TestImageSpec BankedSpec(std::optional<std::uint32_t> vga_marker) {
  TestImageSpec recipe;
  recipe.size = kSize1M;
  recipe.first_module = 0x80000;
  recipe.page_word = 0xF00E;
  recipe.vga_marker_paragraph = vga_marker;
  return recipe;
}

struct FailCase {
  const char* name;
  std::optional<TestImageSpec> recipe;  // the module test image when none
  std::vector<std::string> args;        // after the image name, "/err" last
  std::string message;
  std::string report;  // the kind name of the "/err" report
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class NothingDoneTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(NothingDoneTest, FailsWithItsReason) {
  const FailCase& c = GetParam();
  ToolFixture f;
  if (c.recipe) f.recipe = *c.recipe;
  f.Build();
  f.Put("vga.rom", MakeOptionRom(8, 0x1D0F, 0x0505));
  std::vector<std::string> args = c.args;
  args.push_back("/err");
  const ToolRun run = f.Run(args);
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("!!! Combine " + c.report + " have some error.\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(f.Image(), f.before);

  // The document says the same: the option did not succeed.
  args.pop_back();
  args.insert(args.begin(), {"--json", kImageName});
  const ToolRun json = RunTolvex(args, {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["results"].size(), 1u) << json.out;
  EXPECT_FALSE(doc["results"][0]["ok"].get<bool>()) << json.out;
  EXPECT_NE(doc["results"][0]["message"].get<std::string>().find(
                c.message.substr(0, c.message.size() - 1)),
            std::string::npos)
      << json.out;
  EXPECT_EQ(doc["results"][0]["kind"], c.report);
  EXPECT_EQ(json.exit_status, 0) << "without /err the status stays 0";
}

INSTANTIATE_TEST_SUITE_P(
    Options, NothingDoneTest,
    ::testing::Values(
        FailCase{"release_of_a_kind_the_image_lacks",
                 std::nullopt,
                 {"/epa", "release"},
                 "Can't found [EPA] ROM...\n",
                 "EPA"},
        FailCase{"extract_of_a_kind_the_image_lacks",
                 std::nullopt,
                 {"/oem0", "extract"},
                 "Can't found [OEM0] ROM...\n",
                 "OEM0"},
        FailCase{"extract_of_an_empty_slot_kind",
                 std::nullopt,
                 {"/pci", "extract"},
                 "Can't found [PCI] ROM...\n",
                 "PCI"},
        FailCase{"btvga_on_an_image_without_banks",
                 std::nullopt,
                 {"/btvga", "vga.rom"},
                 "/btvga: the image has no boot-block VGA slot (only a banked image of 512 KB or "
                 "more has one); nothing was added\n",
                 "BTVGA"},
        FailCase{"btvga_on_a_banked_image_without_the_slot_marker",
                 BankedSpec(std::nullopt),
                 {"/btvga", "vga.rom"},
                 "bios.bin has no boot-block VGA slot (no \"BtBkVgaRom\" paragraph in its boot "
                 "block); vga.rom was not added\n",
                 "BTVGA"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 16-colour LogoBitmap of width x height pixels.
Bytes Logo16(std::uint16_t width, std::uint16_t height) {
  Bytes b = {'Q',
             'Z',
             'B',
             'M',
             static_cast<std::uint8_t>(width),
             static_cast<std::uint8_t>(width >> 8),
             static_cast<std::uint8_t>(height),
             static_cast<std::uint8_t>(height >> 8)};
  b.resize(8 + 4 * ((width + 7) / 8) * height, 0x5A);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 48, 0x21);
  return b;
}

// A text-cell EPA logo of columns x rows cells, ending in the emblem.
Bytes CellLogo(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  b.resize(2 + 15 * std::size_t{columns} * rows + 70, 0x17);
  return b;
}

TEST(EpaRelease, SaysHowToKeepTheScreenClean) {
  struct Case {
    const char* name;
    std::uint16_t module_id;
    std::string option;
    Bytes data;
    std::string size;  // in the notice; empty: none
    bool notice;
  };
  const Case cases[] = {
      {"bitmap_epa", 0x4002, "/epa", Logo16(136, 126), " (136 x 126 pixels)", true},
      {"cell_epa", 0x4002, "/epa", CellLogo(17, 2), " (136 x 28 pixels)", true},
      {"epa_of_no_known_form", 0x4002, "/epa", PatternBytes(300, 2), "", true},
      {"another_epa_kind", 0x401A, "/epa2", Logo16(64, 32), " (64 x 32 pixels)", true},
      {"logo_release_says_nothing", 0x4000, "/logo", Logo16(136, 126), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {MakeTestModule(c.module_id, "PIC.BIN", c.data)};
    f.Build();
    const ToolRun run = f.Run({c.option, "release", "/err"});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    const std::string notice =
        "Notice: some boards draw garbage where the EPA logo was once it is released; an "
        "all-black EPA picture of its size" +
        c.size + " added in its place hides it\n";
    EXPECT_EQ(run.out.find(notice) != std::string::npos, c.notice) << run.out;
    EXPECT_EQ(run.out.find("Notice:") != std::string::npos, c.notice) << run.out;
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    EXPECT_TRUE(chain.empty());
  }
}

}  // namespace
}  // namespace tolvex::test
