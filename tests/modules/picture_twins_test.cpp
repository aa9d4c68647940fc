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

// The option word of a picture module's ID.
std::string OptionWordOf(unsigned id) {
  if (id == 0x4000) return "/logo";
  if (id == 0x4011) return "/logo1";
  if (id >= 0x4020 && id <= 0x4025) return "/logo" + std::to_string(id - 0x4020 + 2);
  if (id == 0x4002) return "/epa";
  if (id == 0x4010) return "/epa1";
  if (id >= 0x401A && id <= 0x401F) return "/epa" + std::to_string(id - 0x401A + 2);
  return "";
}

// On every twin with a picture of a form tolvex writes, a photo fitted with
// --fit previews at the size --list-pictures gives that picture, goes in
// where the area has room for it, and the image verifies.
TEST(PictureTwins, AFittedPhotoGoesInAndPreviewsAtTheTwinsLogoSize) {
  ScratchDir photo;
  ASSERT_EQ(RunTool("/usr/bin/convert", {"rose:", "rose.png"}, {.cwd = photo.path}).exit_status, 0);
  int tried = 0;
  for (const CensusImage& image : CachedCensus()) {
    if (image.pictures.empty()) continue;
    SCOPED_TRACE(image.image);
    ScratchDir dir;
    WriteFileBytes(dir / "twin.bin", CachedTwin(image));
    WriteFileBytes(dir / "rose.png", ReadFileBytes(photo / "rose.png"));
    const ToolOptions here{.cwd = dir.path, .env = {{"NO_COLOR", "1"}}};
    const ToolRun list = RunTolvex({"--list-pictures", "--json", "twin.bin"}, here);
    ASSERT_EQ(list.exit_status, 0) << list.out << list.err;
    const nlohmann::json doc = nlohmann::json::parse(list.out);
    const nlohmann::json* chosen = nullptr;
    for (const auto& p : doc["pictures"]) {
      const std::string form = p["picture"]["form"];
      if (form == "unknown" || form == "emblem" || OptionWordOf(p["module_id"]).empty()) continue;
      chosen = &p;
      break;
    }
    if (chosen == nullptr) continue;
    ++tried;
    const std::string word = OptionWordOf((*chosen)["module_id"]);
    const std::string size = std::to_string((*chosen)["picture"]["width"].get<unsigned>()) + "x" +
                             std::to_string((*chosen)["picture"]["height"].get<unsigned>());
    SCOPED_TRACE(word + " " + (*chosen)["picture"].dump());
    const ToolRun preview =
        RunTolvex({"--fit", "--preview", "preview.png", "twin.bin", word, "rose.png"}, here);
    ASSERT_EQ(preview.exit_status, 0) << preview.out << preview.err;
    EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), CachedTwin(image));
    const ToolRun shown =
        RunTool("/usr/bin/identify", {"-format", "%wx%h", "preview.png"}, {.cwd = dir.path});
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    EXPECT_EQ(shown.out, size);
    const ToolRun add = RunTolvex({"--fit", "twin.bin", word, "rose.png", "/err"}, here);
    // A photo packs worse than flat art: on a twin whose area is nearly
    // full (image-068, by 216 bytes) it is refused for the space alone,
    // and the image stays as it was.
    if (add.out.find("have not enough space for adding ROM") != std::string::npos) {
      EXPECT_EQ(image.image, "image-068");
      EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), CachedTwin(image));
      continue;
    }
    ASSERT_EQ(add.exit_status, 0) << add.out << add.err;
    const ToolRun verify = RunTolvex({"--verify", "twin.bin"}, here);
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
  }
  EXPECT_GT(tried, 0);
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
