// The board checks of an added logo on the census twins: a 256-colour
// full-screen logo is refused exactly on the twins of images whose code
// holds no VESA mode call (unless the board keeps a picture of the family
// that decides the form), and a first picture of its family gets a notice
// exactly where the real image holds none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

bool IsLogoId(std::uint16_t id) {
  return id == 0x4000 || id == 0x4011 || (id >= 0x4020 && id <= 0x4025);
}

bool HoldsLogoModule(const CensusImage& image) {
  for (const CensusModule& m : image.modules)
    if (IsLogoId(m.module_id)) return true;
  return false;
}

BmpSpec Picture(std::uint16_t bits) {
  BmpSpec recipe{.width = 24, .height = 6, .bits = bits, .colours = DistinctColours(16)};
  for (std::uint32_t i = 0; i < 24 * 6; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % 16));
  return recipe;
}

// One case per twin, so that ctest runs them side by side; a table's
// counts across twins are census facts checked apart.
class BoardTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

std::string CaseName(const testing::TestParamInfo<std::size_t>& info) {
  return TwinCaseName(info.param);
}

bool HasSystemCode(const CensusImage& image) { return image.system_code.has_value(); }

// Nothing but the code can decide the form there: a refusal is due.
bool NeedsTheVesaRefusal(const CensusImage& image) {
  return image.system_code && !image.system_code->sets_vesa_mode && !HoldsLogoModule(image);
}

class VesaTwin : public BoardTwin {};
INSTANTIATE_TEST_SUITE_P(Census, VesaTwin, testing::ValuesIn(TwinIndices(HasSystemCode)), CaseName);

// A twin that must refuse is among them; no refusal comes where the code
// sets a VESA mode, so there are no more refusals than twins without one.
TEST(BoardDrawsTwins, SomeTwinHasNeitherAVesaCallNorALogo) {
  EXPECT_GT(TwinIndices(NeedsTheVesaRefusal).size(), 0u);
}

TEST_P(VesaTwin, A256ColourLogoIsRefusedWhereTheCodeSetsNoVesaMode) {
  ScratchDir dir;
  const std::vector<std::uint8_t>& twin = CachedTwin(image);
  WriteFileBytes(dir / "twin.bin", twin);
  WriteFileBytes(dir / "pic.bmp", MakeBmp(Picture(8)));
  const ToolRun run = RunTolvex({"-q", "twin.bin", "/logo", "pic.bmp", "/err"},
                                {.cwd = dir.path, .env = {{"NO_COLOR", "1"}}});
  const bool vesa_refusal =
      run.out.find("but the code of twin.bin never sets a VESA graphics mode") != std::string::npos;
  if (vesa_refusal) {
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), twin);
  }
  if (image.system_code->sets_vesa_mode) {
    EXPECT_FALSE(vesa_refusal) << run.out;
  } else {
    // Without a logo of its own, nothing else decides the form.
    if (!HoldsLogoModule(image)) {
      EXPECT_TRUE(vesa_refusal) << run.out;
    }
  }
}

// A finished 256-colour logo module handed to /logo: the same refusal, on
// the same twins, as the BMP's.
TEST_P(VesaTwin, AReadyMade256ColourLogoIsRefusedWhereTheCodeSetsNoVesaMode) {
  // A 256-colour 8 x 2 LogoBitmap with its palette block, packed.
  std::vector<std::uint8_t> logo = {'Q', 'Z', 'B', 'M', 8, 0, 2, 0};
  logo.resize(8 + 16, 0x33);
  logo.insert(logo.end(), {'R', 'G', 'B', ' '});
  logo.resize(logo.size() + 768, 0x12);
  const std::vector<std::uint8_t> module =
      MakeModuleBytes(MakeTestModule(0x4000, "LOGO256.BIN", logo, true));
  ScratchDir dir;
  const std::vector<std::uint8_t>& twin = CachedTwin(image);
  WriteFileBytes(dir / "twin.bin", twin);
  WriteFileBytes(dir / "logo.lzh", module);
  const ToolRun run = RunTolvex({"-q", "twin.bin", "/logo", "logo.lzh", "/err"},
                                {.cwd = dir.path, .env = {{"NO_COLOR", "1"}}});
  const bool vesa_refusal =
      run.out.find(
          "logo.lzh has 256 colours, but the code of twin.bin never sets a VESA "
          "graphics mode") != std::string::npos;
  if (vesa_refusal) {
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), twin);
  }
  if (image.system_code->sets_vesa_mode) {
    EXPECT_FALSE(vesa_refusal) << run.out;
  } else {
    if (!HoldsLogoModule(image)) {
      EXPECT_TRUE(vesa_refusal) << run.out;
    }
  }
}

// Whether the add of a 16-colour logo gave the notice of a first logo.
bool FirstLogoNotice(const CensusImage& image) {
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  WriteFileBytes(dir / "pic.bmp", MakeBmp(Picture(4)));
  const ToolRun run = RunTolvex({"twin.bin", "/logo", "pic.bmp", "/err"},
                                {.cwd = dir.path, .env = {{"NO_COLOR", "1"}}});
  const bool notice = run.out.find(
                          "Notice: twin.bin had no full-screen logo module; its board "
                          "may not show one, pic.bmp included\n") != std::string::npos;
  // Said only when the add went through, never before its failure (no
  // room, say).
  EXPECT_EQ(notice, run.exit_status == 0 && !HoldsLogoModule(image)) << run.out;
  return notice;
}

class LogoTwin : public BoardTwin {};
INSTANTIATE_TEST_SUITE_P(Census, LogoTwin, testing::ValuesIn(TwinIndices()), CaseName);

TEST_P(LogoTwin, AFirstLogoOfItsFamilyGetsANotice) { FirstLogoNotice(image); }

// The notice is given somewhere: on the twin whose layout most census
// images share, which holds no logo module.
TEST(BoardDrawsTwins, AFirstLogoOfItsFamilyGetsANoticeOnATwinWithoutOne) {
  const CensusImage& image = CensusRecord(CachedCensus(), "image-004");
  ASSERT_FALSE(HoldsLogoModule(image));
  EXPECT_TRUE(FirstLogoNotice(image));
}

bool ChainsAnEpaLogo(const CensusImage& image) {
  for (const CensusModule& m : image.modules)
    if (m.module_id == 0x4002) return true;
  return false;
}

TEST(BoardDrawsTwins, SomeTwinsChainAnEpaLogo) {
  EXPECT_GT(TwinIndices(ChainsAnEpaLogo).size(), 0u);
}

class EpaTwin : public BoardTwin {};
INSTANTIATE_TEST_SUITE_P(Census, EpaTwin, testing::ValuesIn(TwinIndices(ChainsAnEpaLogo)),
                         CaseName);

// The size the notice names is the census's: pixels, or cells of 8 x 14.
TEST_P(EpaTwin, AReleasedEpaLogoNamesTheSizeOfABlackOne) {
  const CensusPicture* epa = nullptr;
  for (const CensusPicture& p : image.pictures)
    if (p.module_id == 0x4002 && epa == nullptr) epa = &p;
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  const ToolRun run = RunTolvex({"-q", "twin.bin", "/epa", "release", "/err"},
                                {.cwd = dir.path, .env = {{"NO_COLOR", "1"}}});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  std::string size;
  if (epa != nullptr && epa->form == "text cells")
    size = " (" + std::to_string(epa->columns * 8) + " x " + std::to_string(epa->rows * 14) +
           " pixels)";
  else if (epa != nullptr && epa->width != 0)
    size = " (" + std::to_string(epa->width) + " x " + std::to_string(epa->height) + " pixels)";
  EXPECT_NE(run.out.find("Notice: some boards draw garbage where the EPA logo was once it is "
                         "released; an all-black EPA picture of its size" +
                         size + " added in its place hides it\n"),
            std::string::npos)
      << run.out;
}

bool IsUnbanked(const CensusImage& image) { return !image.layout.banked; }

class UnbankedTwin : public BoardTwin {};
INSTANTIATE_TEST_SUITE_P(Census, UnbankedTwin, testing::ValuesIn(TwinIndices(IsUnbanked)),
                         CaseName);

// No image of the census has banks, so none has a boot-block VGA slot.
TEST_P(UnbankedTwin, BtvgaSaysWhyItCannotRun) {
  ScratchDir dir;
  const std::vector<std::uint8_t>& twin = CachedTwin(image);
  WriteFileBytes(dir / "twin.bin", twin);
  WriteFileBytes(dir / "vga.rom", std::vector<std::uint8_t>{0x55, 0xAA, 0x01});
  const ToolRun run = RunTolvex({"-q", "twin.bin", "/btvga", "vga.rom", "/err"},
                                {.cwd = dir.path, .env = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "/btvga: the image has no boot-block VGA slot (only a banked image of 512 KB or more "
            "has one); nothing was added\n\n!!! Combine BTVGA have some error.\n");
  EXPECT_EQ(ReadFileBytes(dir / "twin.bin"), twin);
}

}  // namespace
}  // namespace tolvex::test
