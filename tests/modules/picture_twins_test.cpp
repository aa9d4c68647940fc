// The picture modules of the census twins: --verify knows the form of every
// one (the option ROM one board keeps under a logo ID is named as such), and
// on that board a new logo does not take the option ROM's place unless
// forced.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

bool HasPictures(const CensusImage& image) { return !image.pictures.empty(); }

// One case per twin with pictures: the cases run side by side.
class PicturesOfTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, PicturesOfTwin, testing::ValuesIn(TwinIndices(HasPictures)),
                         [](const auto& info) { return TwinCaseName(info.param); });

TEST_P(PicturesOfTwin, VerifyKnowsTheFormOfEveryPictureModule) {
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  const ToolRun run = RunTolvex({"--verify", "--json", "twin.bin"}, {.cwd = dir.path});
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  std::vector<std::string> picture_findings;
  for (const auto& f : doc["findings"]) {
    if (f["check"] != "picture") continue;
    EXPECT_EQ(f["severity"], "notice") << f.dump();
    picture_findings.push_back(f["message"]);
  }
  std::vector<std::string> expected;
  for (const CensusPicture& p : image.pictures) {
    if (p.form != "unknown") continue;
    // The one unknown form of the census is an option ROM.
    ASSERT_GE(p.first_bytes.size(), 2u);
    ASSERT_EQ(p.first_bytes[0], 0x55);
    ASSERT_EQ(p.first_bytes[1], 0xAA);
    char at[16];
    std::snprintf(at, sizeof at, "%05Xh", p.offset);
    expected.push_back(std::string("at ") + at + " holds an option ROM (55 AA), not a picture (" +
                       std::to_string(p.size) + " bytes)");
  }
  ASSERT_EQ(picture_findings.size(), expected.size()) << doc.dump(2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NE(picture_findings[i].find(expected[i]), std::string::npos) << picture_findings[i];
  }
}

TEST(PictureTwins, TheOptionRomUnderALogoIdStaysUnlessForced) {
  const CensusImage& image = CensusRecord(CachedCensus(), "image-035");
  ScratchDir dir;
  const std::vector<std::uint8_t>& twin = CachedTwin(image);
  WriteFileBytes(dir / "twin.bin", twin);
  BmpSpec recipe{.width = 16, .height = 4, .bits = 4, .colours = DistinctColours(16)};
  recipe.pixels.assign(16 * 4, 3);
  WriteFileBytes(dir / "pic.bmp", MakeBmp(recipe));
  const ToolOptions here{.cwd = dir.path, .env = {{"NO_COLOR", "1"}}};
  const ToolRun refused = RunTolvex({"twin.bin", "/logo1", "pic.bmp", "/err"}, here);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.out.find("twin.bin: the module 4011h at 09B54h holds an option ROM (55 AA), "
                             "not a picture;"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), twin);
  // Forced, the picture takes its place and the image stays sound.
  const ToolRun forced = RunTolvex({"--force", "twin.bin", "/logo1", "pic.bmp", "/err"}, here);
  EXPECT_EQ(forced.exit_status, 0) << forced.out;
  EXPECT_NE(forced.out.find("Adding pic.bmp"), std::string::npos) << forced.out;
  const ToolRun verify = RunTolvex({"--verify", "twin.bin"}, here);
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
}

}  // namespace
}  // namespace tolvex::test
