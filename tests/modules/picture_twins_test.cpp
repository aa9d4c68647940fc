// The picture modules of the census twins: --verify names the form of every
// one (the option ROM one board keeps under a logo ID is named as such), and
// on that board a new logo does not take the option ROM's place unless
// forced.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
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

// What --verify says of a census picture after "at OFFSETh", as a pattern
// (the twin's signature letters are its own), from the census facts alone.
std::string ExpectedPictureWords(const CensusPicture& p) {
  const auto size = [](std::uint32_t w, std::uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
  };
  const std::string signature = ", signature \"[A-Za-z]{2}BM\"";
  if (p.form == "text cells")
    return ": text cells, " + size(p.columns * 8, p.rows * 14) + ", 16 colours";
  if (p.form == "16 colours")
    return ": 16-colour bitmap, " + size(p.width, p.height) + ", 16 colours" + signature;
  if (p.form == "16 colours, no palette block")
    return ": 16-colour bitmap, " + size(p.width, p.height) +
           ", 16 colours, no palette block \\(the standard VGA colours\\)" + signature;
  if (p.form == "256 colours")
    return ": 256-colour bitmap, " + size(p.width, p.height) + ", 256 colours" + signature;
  if (p.form.starts_with("emblem only")) return ": emblem, 40 x 14, 2 colours";
  // The one unknown form of the census is an option ROM.
  EXPECT_EQ(p.form, "unknown");
  EXPECT_GE(p.first_bytes.size(), 2u);
  EXPECT_TRUE(p.first_bytes.size() >= 2 && p.first_bytes[0] == 0x55 && p.first_bytes[1] == 0xAA);
  return " holds an option ROM \\(55 AA\\), not a picture \\(" + std::to_string(p.size) +
         " bytes\\)";
}

// Every picture module gets one notice naming its form, size and colours,
// in the text and in the document (with the facts as "picture").
TEST_P(PicturesOfTwin, VerifyNamesTheFormOfEveryPictureModule) {
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  const ToolRun run = RunTolvex({"--verify", "--json", "twin.bin"}, {.cwd = dir.path});
  const ToolRun text = RunTolvex({"--verify", "twin.bin"}, {.cwd = dir.path});
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  std::vector<nlohmann::json> findings;
  for (const auto& f : doc["findings"])
    if (f["check"] == "picture") findings.push_back(f);
  ASSERT_EQ(findings.size(), image.pictures.size()) << doc.dump(2);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const CensusPicture& p = image.pictures[i];
    const nlohmann::json& f = findings[i];
    SCOPED_TRACE(f.dump());
    EXPECT_EQ(f["severity"], "notice");
    EXPECT_EQ(f["offset"], p.offset);
    char at[16];
    std::snprintf(at, sizeof at, "%05Xh", p.offset);
    const std::string message = f["message"];
    EXPECT_TRUE(std::regex_match(message, std::regex("picture module \".*\" at " + std::string(at) +
                                                     ExpectedPictureWords(p))))
        << message;
    EXPECT_NE(text.out.find("notice: " + message + "\n"), std::string::npos) << text.out;
    const nlohmann::json& facts = f["picture"];
    if (p.form == "unknown") {
      EXPECT_EQ(facts["form"], "unknown");
    } else if (p.form == "text cells") {
      EXPECT_EQ(facts["width"], p.columns * 8);
      EXPECT_EQ(facts["height"], p.rows * 14);
    } else if (!p.form.starts_with("emblem")) {
      EXPECT_EQ(facts["width"], p.width);
      EXPECT_EQ(facts["height"], p.height);
    }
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

// A picture of a form tolvex writes, under an ID an option word names.
bool HasAWritablePicture(const CensusImage& image) {
  for (const CensusPicture& p : image.pictures)
    if (p.form != "unknown" && !p.form.starts_with("emblem") && !OptionWordOf(p.module_id).empty())
      return true;
  return false;
}

TEST(PictureTwins, SomeTwinsHoldAPictureOfAFormTolvexWrites) {
  EXPECT_GT(TwinIndices(HasAWritablePicture).size(), 0u);
}

class WritablePictureOfTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, WritablePictureOfTwin,
                         testing::ValuesIn(TwinIndices(HasAWritablePicture)),
                         [](const auto& info) { return TwinCaseName(info.param); });

// On every twin with a picture of a form tolvex writes, a photo fitted with
// --fit previews at the size --list-pictures gives that picture, goes in
// where the area has room for it, and the image verifies.
TEST_P(WritablePictureOfTwin, AFittedPhotoGoesInAndPreviewsAtTheTwinsLogoSize) {
  ScratchDir dir;
  ASSERT_EQ(RunTool("/usr/bin/convert", {"rose:", "rose.png"}, {.cwd = dir.path}).exit_status, 0);
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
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
  // The census says the twin holds one.
  ASSERT_NE(chosen, nullptr) << doc.dump(2);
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
    return;
  }
  ASSERT_EQ(add.exit_status, 0) << add.out << add.err;
  const ToolRun verify = RunTolvex({"--verify", "twin.bin"}, here);
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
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
