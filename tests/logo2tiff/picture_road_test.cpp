// Pictures of every kind a user brings, made by ImageMagick, on their whole
// road through the real programs: added with tolvex as an EPA logo beside
// the image's own (16 or 256 colours, or text cells), extracted, turned
// into a TIFF by orbm2tiff, and read back through libtiff. A picture whose
// colours the form holds keeps them exactly; one with more comes close; a
// picture fitted with --fit takes the board's logo size; one of a size the
// form cannot draw is refused with that size.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pictures/colour_lab.h"
#include "tests/logo2tiff/tiff_readback.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes LogoModule(const std::string& signature, std::uint16_t width, std::uint16_t height,
                 bool wide) {
  Bytes b(signature.begin(), signature.end());
  b.insert(b.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  b.resize(8 + (wide ? (width + 7) / 8 * 8 : 4 * ((width + 7) / 8)) * height, 0x11);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + (wide ? 768 : 48), 0x21);
  return b;
}

Bytes CellModule(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  b.resize(2 + 15 * std::size_t{columns} * rows + 70, 0x44);
  return b;
}

struct Road {
  ScratchDir dir;
  ToolRun add;
  TiffPicture tiff;
};

void Convert(const ScratchDir& dir, const std::vector<std::string>& args) {
  const ToolRun made = RunTool("/usr/bin/convert", args, {.cwd = dir.path});
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

// bios.bin holding `own` as its EPA logo; `file` added with `extra` options
// before the image name, extracted and made a TIFF when the add went in.
void Travel(Road& road, const Bytes& own, const std::string& file,
            const std::vector<std::string>& extra = {}) {
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.logo_options = 0;
  recipe.modules = {MakeTestModule(0x4002, "EPA.BIN", own, true)};
  WriteFileBytes(road.dir / "bios.bin", BuildTestImage(recipe));
  const ToolOptions here{.cwd = road.dir.path, .env = {{"NO_COLOR", "1"}}};
  std::vector<std::string> args = extra;
  for (const char* a : {"bios.bin", "/epa"}) args.push_back(a);
  args.push_back(file);
  args.push_back("/err");
  road.add = RunTolvex(args, here);
  if (road.add.exit_status != 0) return;
  const ToolRun extract = RunTolvex({"--output", "logo.bin", "bios.bin", "/epa", "extract"}, here);
  ASSERT_EQ(extract.exit_status, 0) << extract.out << extract.err;
  const ToolRun tiff = RunTool(ORBM2TIFF_BINARY, {"logo.bin", "logo.tiff"}, here);
  ASSERT_EQ(tiff.exit_status, 0) << tiff.err;
  road.tiff = ReadTiff(road.dir / "logo.tiff");
  ASSERT_TRUE(road.tiff.opened);
}

std::vector<Rgb> PixelsByImageMagick(const ScratchDir& dir, const std::string& file) {
  Convert(dir, {file, "-background", "black", "-flatten", "-depth", "8", "RGB:pic.rgb"});
  const Bytes raw = ReadFileBytes(dir / "pic.rgb");
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
    pixels.push_back({raw[i], raw[i + 1], raw[i + 2]});
  return pixels;
}

// A LogoBitmap keeps six bits of each component.
Rgb SixBits(const Rgb& c) {
  return {static_cast<std::uint8_t>(c[0] & 0xFC), static_cast<std::uint8_t>(c[1] & 0xFC),
          static_cast<std::uint8_t>(c[2] & 0xFC)};
}

double MeanError(const TiffPicture& tiff, const std::vector<Rgb>& pixels) {
  double sum = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    sum += DeltaE2000(ToLab(TiffColour(tiff, i)), ToLab(pixels[i]));
  return sum / static_cast<double>(pixels.size());
}

struct Kind {
  const char* name;
  std::vector<std::string> convert;  // from src.png to the file named last
  bool exact;                        // the file keeps the source's few colours
};

// Three flat colours, no smoothed edges: every kind but JPEG keeps them.
const std::vector<std::string> kSource = {"-size",  "40x20",   "xc:#c04020", "+antialias",
                                          "-fill",  "#20a0e0", "-draw",      "circle 20,10 20,3",
                                          "-fill",  "#f0e040", "-draw",      "rectangle 2,2 8,17",
                                          "src.png"};

TEST(PictureRoad, EveryKindOfPictureGoesInAndShowsItsPixels) {
  const Kind kinds[] = {
      {"png", {"src.png", "PNG24:pic.png"}, true},
      {"png_palette", {"src.png", "PNG8:pic.png"}, true},
      {"jpeg", {"src.png", "-quality", "90", "pic.jpg"}, false},
      {"gif", {"src.png", "pic.gif"}, true},
      {"bmp_1_bit", {"src.png", "-threshold", "50%", "-type", "Bilevel", "BMP3:pic.bmp"}, true},
      {"bmp_rle8", {"src.png", "-type", "Palette", "-compress", "RLE", "BMP3:pic.bmp"}, true},
      {"bmp_16_bits",
       {"src.png", "-type", "TrueColor", "-define", "bmp:subtype=RGB565", "BMP:pic.bmp"},
       false},
      {"bmp_24_bits", {"src.png", "-type", "TrueColor", "BMP3:pic.bmp"}, true},
      {"bmp_32_bits",
       {"src.png", "-alpha", "on", "-define", "bmp:format=bmp4", "BMP:pic.bmp"},
       true},
  };
  struct Form {
    const char* name;
    Bytes own;
    std::uint16_t bits;
  };
  const Form forms[] = {{"epa_16_colours", LogoModule("QZBM", 136, 126, false), 4},
                        {"epa_256_colours", LogoModule("QZBM", 136, 126, true), 8}};
  for (const Form& form : forms)
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(form.name) + " " + kind.name);
      Road road;
      Convert(road.dir, kSource);
      Convert(road.dir, kind.convert);
      const std::string file = kind.convert.back().substr(kind.convert.back().find(':') + 1);
      Travel(road, form.own, file);
      ASSERT_EQ(road.add.exit_status, 0) << road.add.out << road.add.err;
      EXPECT_EQ(road.tiff.width, 40u);
      EXPECT_EQ(road.tiff.height, 20u);
      EXPECT_EQ(road.tiff.bits, form.bits);
      const std::vector<Rgb> pixels = PixelsByImageMagick(road.dir, file);
      ASSERT_EQ(pixels.size(), road.tiff.pixels.size());
      if (kind.exact) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
          ASSERT_EQ(TiffColour(road.tiff, i), SixBits(pixels[i])) << "pixel " << i;
      } else {
        EXPECT_LT(MeanError(road.tiff, pixels), 2.0);
      }
    }
}

TEST(PictureRoad, APhotoComesCloseInSixteenColours) {
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "plain");
    Road road;
    Convert(road.dir, {"rose:", "rose.png"});
    Travel(road, LogoModule("QZBM", 136, 126, false), "rose.png",
           dither ? std::vector<std::string>{"--dither"} : std::vector<std::string>{});
    ASSERT_EQ(road.add.exit_status, 0) << road.add.out;
    EXPECT_EQ(road.add.out.find("took the nearest colour"), std::string::npos) << road.add.out;
    const std::vector<Rgb> pixels = PixelsByImageMagick(road.dir, "rose.png");
    ASSERT_EQ(pixels.size(), road.tiff.pixels.size());
    // Twelve chosen colours beside the four the EPA form keeps, six bits
    // each: near what the quantiser reaches with sixteen of its own.
    EXPECT_LT(MeanError(road.tiff, pixels), dither ? 7.5 : 6.5);
  }
}

TEST(PictureRoad, FitScalesToTheBoardsLogoAndASizeRefusalSaysIt) {
  struct Case {
    const char* name;
    Bytes own;
    std::uint32_t width, height;
    std::string board;  // the size the refusal names
  };
  const Case cases[] = {
      {"cells", CellModule(17, 9), 136, 126, "136 x 126 pixels in 17 x 9 text cells"},
      {"bitmap_256", LogoModule("QZBM", 120, 60, true), 120, 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Road road;
      Convert(road.dir, {"-size", "320x80", "gradient:navy-orange", "wide.png"});
      Travel(road, c.own, "wide.png", {"--fit"});
      ASSERT_EQ(road.add.exit_status, 0) << road.add.out;
      EXPECT_EQ(road.tiff.width, c.width);
      EXPECT_EQ(road.tiff.height, c.height);
      // 320 x 80 scaled to the width: the rows above and below take the
      // picture's border colour, the first colour of its top row.
      const std::vector<Rgb> pixels = PixelsByImageMagick(road.dir, "wide.png");
      if (c.board.empty()) {
        EXPECT_LT(DeltaE2000(ToLab(TiffColour(road.tiff, 0)), ToLab(pixels[0])), 3);
      }
    }
    if (!c.board.empty()) {
      Road road;
      Convert(road.dir, {"-size", "320x80", "gradient:navy-orange", "wide.png"});
      Travel(road, c.own, "wide.png");
      EXPECT_EQ(road.add.exit_status, 1) << road.add.out;
      EXPECT_NE(
          road.add.out.find("wide.png: the picture is 320 x 80 pixels, larger than a text-cell "
                            "logo can be (136 x 3570) (the board's logo is " +
                            c.board + "); --fit scales a picture to the board's logo\n"),
          std::string::npos)
          << road.add.out;
    }
  }
}

// --preview writes the logo an add would make without writing the image;
// the add itself then stores that very logo, and orbm2tiff --png shows it
// with the colours of its TIFF.
TEST(PictureRoad, PreviewShowsTheLogoTheAddStores) {
  struct Case {
    const char* name;
    Bytes own;
  };
  const Case cases[] = {{"epa_16_colours", LogoModule("QZBM", 136, 126, false)},
                        {"cells", CellModule(17, 9)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    Convert(road.dir, {"rose:", "rose.png"});
    TestImageSpec recipe;
    recipe.size = kSize256K;
    recipe.logo_options = 0;
    recipe.modules = {MakeTestModule(0x4002, "EPA.BIN", c.own, true)};
    const Bytes image = BuildTestImage(recipe);
    WriteFileBytes(road.dir / "bios.bin", image);
    const ToolOptions here{.cwd = road.dir.path, .env = {{"NO_COLOR", "1"}}};
    const ToolRun preview =
        RunTolvex({"--fit", "--preview", "preview.png", "bios.bin", "/epa", "rose.png"}, here);
    ASSERT_EQ(preview.exit_status, 0) << preview.out << preview.err;
    EXPECT_NE(preview.out.find("Preview: preview.png shows the logo as the board draws it ("),
              std::string::npos)
        << preview.out;
    EXPECT_EQ(ReadFileBytes(road.dir / "bios.bin"), image);

    Travel(road, c.own, "rose.png", {"--fit"});
    ASSERT_EQ(road.add.exit_status, 0) << road.add.out;
    const ToolRun png = RunTool(ORBM2TIFF_BINARY, {"--png", "logo.bin", "logo.png"}, here);
    ASSERT_EQ(png.exit_status, 0) << png.err;
    const std::vector<Rgb> previewed = PixelsByImageMagick(road.dir, "preview.png");
    const std::vector<Rgb> converted = PixelsByImageMagick(road.dir, "logo.png");
    ASSERT_EQ(previewed.size(), road.tiff.pixels.size());
    EXPECT_EQ(previewed, converted);
    for (std::size_t i = 0; i < previewed.size(); ++i)
      ASSERT_EQ(previewed[i], TiffColour(road.tiff, i)) << "pixel " << i;
  }
}

// The picture facts: --list-pictures (a line per picture module, or one
// document) and the --json listing say each module's form, size and colours.
TEST(PictureRoad, ListingsSayWhatEachPictureModuleHolds) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.modules = {MakeTestModule(0x4002, "EPA.BIN", LogoModule("QZBM", 136, 126, false), true),
                    MakeTestModule(0x4000, "CELLS.BIN", CellModule(4, 2), true)};
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolOptions here{.cwd = dir.path, .env = {{"NO_COLOR", "1"}}};
  const ToolRun text = RunTolvex({"--list-pictures", "bios.bin"}, here);
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out,
            "Pictures of bios.bin\n"
            "module  form               size         colours  name\n"
            "4002h   16-colour bitmap   136 x 126    16       EPA.BIN\n"
            "4000h   text cells         32 x 28      16       CELLS.BIN\n");
  const ToolRun json = RunTolvex({"--json", "bios.bin"}, here);
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  std::vector<nlohmann::json> pictures;
  for (const auto& m : doc["modules"])
    if (m.contains("picture")) pictures.push_back(m["picture"]);
  ASSERT_EQ(pictures.size(), 2u) << doc.dump(2);
  EXPECT_EQ(pictures[0], nlohmann::json({{"form", "16-colour bitmap"},
                                         {"width", 136},
                                         {"height", 126},
                                         {"colours", 16},
                                         {"palette_block", true},
                                         {"signature", "QZBM"}}));
  EXPECT_EQ(pictures[1]["form"], "text cells");
  EXPECT_EQ(pictures[1]["palette_block"], nullptr);
}

}  // namespace
}  // namespace tolvex::test
