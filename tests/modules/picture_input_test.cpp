// Files given as pictures that no logo can be made of: each is refused,
// named for what it is (with the decoder's reason, or for a damaged BMP the
// command that makes a usable one), and counted for /err and --json. Also the
// colours of a bitmap EPA logo that find no free entry, and the notice of an
// ISA ROM added without a segment.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kRecipe = "-type Palette -colors 16 -compress None BMP3:out.bmp";

void MakeWithImageMagick(const ToolFixture& f, const std::vector<std::string>& args) {
  const ToolRun made = RunTool("/usr/bin/convert", args, {.cwd = f.dir.path});
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

struct UnusableCase {
  const char* name;
  Bytes bytes;
  std::string file;
  std::vector<std::string> message_lines;
};

// Picture files of every kind go in (see the picture road tests); what does
// not decode is refused with the decoder's reason, and the options end.
TEST(PictureInput, FilesNoLogoCanBeMadeOfAreRefused) {
  const Bytes not_a_bmp = {'B', 'M', 'a', 'r', 'k', 'e', 'd', ' ', 'n', 'o', 't', 'e', 's', '\n'};
  const Bytes cut_png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'};
  const Bytes cut_gif = {'G', 'I', 'F', '8', '9', 'a', 20, 0, 10};
  const Bytes cut_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'};
  const UnusableCase cases[] = {
      {"bm_that_is_no_bmp",
       not_a_bmp,
       "notes.bmp",
       {" !! BMP file is shorter than its headers !!\n",
        std::string("notes.bmp is no BMP a logo can be made of; make a BMP of 16 or 256 colours, "
                    "for example: convert in.png ") +
            kRecipe + "\n"}},
      {"png_cut_short", cut_png, "pic.png", {"pic.png: cannot be read as a picture: PNG "}},
      {"gif_cut_short", cut_gif, "pic.gif", {"pic.gif: cannot be read as a picture: GIF "}},
      {"jpeg_cut_short", cut_jpeg, "pic.jpg", {"pic.jpg: cannot be read as a picture: JPEG "}},
  };
  for (const UnusableCase& c : cases) {
    for (const char* option : {"/logo", "/epa"}) {
      SCOPED_TRACE(std::string(c.name) + " " + option);
      ToolFixture f;
      f.Build();
      f.Put(c.file, c.bytes);
      f.Put("hook.bin", PatternBytes(300, 4));
      const ToolRun run = f.Run({option, c.file, "/oem0", "hook.bin", "/err"});
      EXPECT_EQ(run.exit_status, 1);
      for (const std::string& line : c.message_lines)
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
      EXPECT_NE(
          run.out.find(std::string("!!! Combine ") +
                       (std::string(option) == "/logo" ? "Logo" : "EPA") + " have some error."),
          std::string::npos)
          << run.out;
      // The options end there: nothing was added.
      EXPECT_EQ(f.Image(), f.before);
      EXPECT_FALSE(std::filesystem::exists(f.dir / "OrvanBmp.bmp"));
      EXPECT_FALSE(std::filesystem::exists(f.dir / "OrvanPic.bmp"));
      EXPECT_FALSE(std::filesystem::exists(f.dir / "bios.rom"));
    }
  }
  // Kinds that take no picture store a PNG as the plain data it is.
  ToolFixture f;
  f.Build();
  MakeWithImageMagick(f, {"-size", "20x10", "gradient:red-blue", "pic.png"});
  ASSERT_EQ(f.Run({"/oem0", "pic.png", "/err"}).exit_status, 0);
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(DecodeModuleAt(f.Image(), chain[0].offset), ReadFileBytes(f.dir / "pic.png"));
}

TEST(PictureInput, ARefusedPictureIsAFailedResultInJson) {
  ToolFixture f;
  f.Build();
  f.Put("pic.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'});
  const ToolRun run = RunTolvex({"--json", kImageName, "/logo", "pic.png"}, {.cwd = f.dir.path});
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc["results"].size(), 1u) << doc.dump(2);
  EXPECT_EQ(doc["results"][0]["ok"], false);
  EXPECT_NE(doc["results"][0]["message"].get<std::string>().find(
                "pic.png: cannot be read as a picture: PNG"),
            std::string::npos)
      << doc.dump(2);
  EXPECT_EQ(f.Image(), f.before);
}

// The four-plane index of pixel (x, y) of a 16-colour logo.
std::uint8_t PlanarIndex(const Bytes& logo, std::size_t width, std::size_t x, std::size_t y) {
  const std::size_t plane = (width + 7) / 8;
  std::uint8_t index = 0;
  for (std::size_t p = 0; p < 4; ++p)
    if (logo[8 + y * 4 * plane + p * plane + x / 8] & (0x80 >> (x % 8)))
      index |= static_cast<std::uint8_t>(1 << p);
  return index;
}

TEST(PictureInput, EpaColoursWithoutAFreeEntryTakeTheNearestOne) {
  // 16 colours, far from black: the EPA reservations (0, 7, 9 and 15)
  // leave 12 entries, so the last four colours met have to share.
  BmpSpec recipe{.width = 32, .height = 16, .bits = 4};
  for (std::uint8_t i = 0; i < 16; ++i)
    recipe.colours.push_back({static_cast<std::uint8_t>(60 + 8 * i), 140, 200, 0});
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) recipe.pixels.push_back(static_cast<std::uint8_t>(y));
  ToolFixture f;
  f.recipe.modules = {MakeTestModule(0x4002, "EPA.BIN", Bytes(8 + 4 * 17 * 84 + 52, 0), true)};
  f.recipe.modules[0].data[0] = 'Q';
  f.recipe.modules[0].data[1] = 'Z';
  f.recipe.modules[0].data[2] = 'B';
  f.recipe.modules[0].data[3] = 'M';
  f.recipe.modules[0].data[4] = 136;
  f.recipe.modules[0].data[6] = 84;
  f.Build();
  f.Put("pic.bmp", MakeBmp(recipe));
  const ToolRun run = f.Run({"/epa", "pic.bmp"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  // Rows are met from the bottom: colours 15 down to 4 take the free
  // entries, the 4 x 32 pixels of colours 3 to 0 move.
  EXPECT_NE(run.out.find("Notice: pic.bmp has more colours than the logo's palette has free "
                         "entries; 128 pixels took the nearest colour it holds\n"),
            std::string::npos)
      << run.out;
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  const Bytes logo = DecodeModuleAt(f.Image(), chain.back().offset);
  ASSERT_EQ(logo.size(), 8u + 16 * 16 + 52);
  // Each moved colour shows as colour 4, the nearest one with an entry.
  const std::uint8_t colour4 = PlanarIndex(logo, 32, 0, 4);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 32; ++x)
      ASSERT_EQ(PlanarIndex(logo, 32, x, y), colour4) << x << "," << y;
  EXPECT_NE(colour4, 0);  // not the reserved black
}

TEST(IsaSegment, AnIsaRomWithoutASegmentIsAddedWithANotice) {
  for (const bool segment : {false, true}) {
    SCOPED_TRACE(segment ? "with D000:0" : "without a segment");
    ToolFixture f;
    f.Build();
    f.Put("card.rom", MakeOptionRom(4, 0x1234, 0x5678));
    std::vector<std::string> args = {"/isa", "card.rom"};
    if (segment) args.push_back("D000:0");
    const ToolRun run = f.Run(args);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const std::string notice =
        "Notice: card.rom has no segment: the BIOS places it, where it may collide with other "
        "option ROMs; a segment fixes the place, as in /isa card.rom D000:0\n";
    EXPECT_EQ(run.out.find(notice) != std::string::npos, !segment) << run.out;
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].module_id, segment ? 0x40A0 : 0x40A4);
  }
}

}  // namespace
}  // namespace tolvex::test
