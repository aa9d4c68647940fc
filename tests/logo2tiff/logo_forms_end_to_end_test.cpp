// Every logo form on its whole road through the real programs: a BMP is
// added with tolvex to a builder image whose own picture modules decide the
// form, extracted again, turned into a TIFF by orbm2tiff, and the TIFF, read
// back through libtiff, must show the BMP's pixels as ImageMagick reads them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/logo2tiff/tiff_readback.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Builds a 16-colour logo module with filler pixels. Every started group of 8 pixels takes 4
// bytes: 136 x 126 gives 17 * 4 * 126 = 8568 bytes after the header. resize sets the total length,
// so the signature must be four characters for the 8 to be right.
Bytes Sixteen(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(signature.begin(), signature.end());
  b.insert(b.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  b.resize(8 + 4 * ((width + 7) / 8) * height, 0x5A);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 48, 0x21);
  return b;
}

// The 256-colour counterpart: a byte a pixel, with rows rounded up to a multiple of 8. 13 x 3
// takes 16 * 3 = 48 bytes of pixels, then "RGB " and 768 palette bytes.
Bytes Wide(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(signature.begin(), signature.end());
  b.insert(b.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  b.resize(8 + (width + 7) / 8 * 8 * height, 0x3C);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 768, 0x07);
  return b;
}

// A text-cell module has no signature; it starts with its columns and rows. Its length follows
// from them: 17 x 6 cells give 2 + 15 * 102 + 70 = 1602 bytes.
Bytes Cells(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  b.resize(2 + 15 * std::size_t{columns} * rows + 70, 0x44);
  return b;
}

// Keeps the result of every stage, so that a test can check the stored logo and the add's messages
// beside the finished TIFF. The directory lives as long as the road.
struct Road {
  ScratchDir dir;
  ToolRun add, extract, tiff_run;
  Bytes logo;
  TiffPicture tiff;
};

// bios.bin with the given picture modules, the BMP pic.bmp already in dir.
void Travel(Road& road, const std::vector<TestModule>& modules, const std::string& option) {
  // The ASSERTs need a function returning void, so results go into road, and a failure returns
  // from here only. Callers check HasFatalFailure() before they use the later fields, which may
  // still be empty.
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.logo_options = 0;
  recipe.modules = modules;
  WriteFileBytes(road.dir / "bios.bin", BuildTestImage(recipe));
  const ToolOptions here{.cwd = road.dir.path, .env = {{"NO_COLOR", "1"}}};
  road.add = RunTolvex({"bios.bin", option, "pic.bmp"}, here);
  ASSERT_EQ(road.add.exit_status, 0) << road.add.out << road.add.err;
  ToolOptions answer = here;
  // The extraction is given the file name on standard input; the other runs keep the plain
  // options.
  answer.stdin_text = "logo.bin\n";
  road.extract = RunTolvex({"bios.bin", option, "extract"}, answer);
  ASSERT_EQ(road.extract.exit_status, 0) << road.extract.out << road.extract.err;
  road.logo = ReadFileBytes(road.dir / "logo.bin");
  road.tiff_run = RunTool(ORBM2TIFF_BINARY, {"logo.bin", "logo.tiff"}, here);
  ASSERT_EQ(road.tiff_run.exit_status, 0) << road.tiff_run.err;
  road.tiff = ReadTiff(road.dir / "logo.tiff");
  ASSERT_TRUE(road.tiff.opened);
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"logo.tiff"}, here);
  ASSERT_EQ(info.exit_status, 0) << info.err;
  // tiffinfo reports warnings on standard error even when it succeeds, so silence is required too.
  EXPECT_EQ(info.err, "");
}

// The BMP's pixels as ImageMagick decodes them: red, green, blue, top row first.
std::vector<Rgb> PixelsByImageMagick(const ScratchDir& dir, std::size_t count) {
  const ToolRun dump =
      RunTool("/usr/bin/convert", {"pic.bmp", "-depth", "8", "RGB:pic.rgb"}, {.cwd = dir.path});
  // EXPECT and not ASSERT, because the function returns a value. A short dump yields too few
  // pixels, which the caller's size check catches before it indexes them.
  EXPECT_EQ(dump.exit_status, 0) << dump.err;
  const Bytes raw = ReadFileBytes(dir / "pic.rgb");
  EXPECT_EQ(raw.size(), 3 * count);
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
    pixels.push_back({raw[i], raw[i + 1], raw[i + 2]});
  return pixels;
}

// A LogoBitmap keeps six bits of each component.
Rgb SixBits(const Rgb& c) {
  // The two low bits are cleared: 250 becomes 62, then 248.
  return {static_cast<std::uint8_t>((c[0] >> 2) << 2), static_cast<std::uint8_t>((c[1] >> 2) << 2),
          static_cast<std::uint8_t>((c[2] >> 2) << 2)};
}

void MakeBmp(const ScratchDir& dir, const std::vector<std::string>& args) {
  const ToolRun made = RunTool("/usr/bin/convert", args, {.cwd = dir.path});
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

// The signature is the one expected in the extracted logo. Cases with a module of their own expect
// that module's signature; those with an empty list expect ORBM, with 4 bits for 10 colours and 8
// bits for 50.
struct BitmapCase {
  const char* name;
  std::vector<std::string> convert_args;  // ImageMagick, writing pic.bmp
  std::uint32_t width, height;
  std::uint16_t tiff_bits;
  std::vector<TestModule> image_pictures;
  std::string signature;
};

void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class LogoFormRoadTest : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(LogoFormRoadTest, TiffShowsTheBmp) {
  const BitmapCase& c = GetParam();
  Road road;
  MakeBmp(road.dir, c.convert_args);
  Travel(road, c.image_pictures, "/epa");
  // Covers MakeBmp as well as Travel: a fatal failure inside either helper does not end the test
  // by itself.
  if (HasFatalFailure()) return;
  EXPECT_EQ(std::string(road.logo.begin(), road.logo.begin() + 4), c.signature);
  EXPECT_EQ(road.tiff.width, c.width);
  EXPECT_EQ(road.tiff.height, c.height);
  EXPECT_EQ(road.tiff.bits, c.tiff_bits);
  // Checked first, because the loop below indexes the TIFF and the ImageMagick pixels side by
  // side.
  ASSERT_EQ(road.tiff.pixels.size(), std::size_t{c.width} * c.height);
  const std::vector<Rgb> bmp = PixelsByImageMagick(road.dir, road.tiff.pixels.size());
  ASSERT_EQ(bmp.size(), road.tiff.pixels.size());
  for (std::size_t i = 0; i < bmp.size(); ++i)
    ASSERT_EQ(TiffColour(road.tiff, i), SixBits(bmp[i]))
        << "pixel " << i % c.width << "," << i / c.width;
}

// Shared with the header test below, which confirms that it gives 4 bits a pixel. At 21 pixels
// wide a logo row is padded to 24 pixels, and a BMP row from 11 bytes to 12, so a mix-up of the
// strides would show.
const std::vector<std::string> kGradient16 = {
    "-size", "21x9", "gradient:yellow-navy", "-colors", "10", "-type", "Palette", "BMP3:pic.bmp"};

// The modules in the image have other sizes than the pictures, 136 x 126 against 21 x 9 and 13 x 3
// against 70 x 46, so the TIFF's size has to come from the BMP.
INSTANTIATE_TEST_SUITE_P(
    Forms, LogoFormRoadTest,
    ::testing::Values(
        // The command the 16-colour refusal suggests gives a 4-bit BMP.
        BitmapCase{"sixteen_colours_odd_width_own_signature",
                   kGradient16,
                   21,
                   9,
                   4,
                   {MakeTestModule(0x4002, "EPA.BIN", Sixteen("QZBM", 136, 126), true)},
                   "QZBM"},
        BitmapCase{"sixteen_colours_one_pixel_wide",
                   {"-size", "1x300", "gradient:red-blue", "-colors", "10", "-type", "Palette",
                    "BMP3:pic.bmp"},
                   1,
                   300,
                   4,
                   {},
                   "ORBM"},
        BitmapCase{"sixteen_colours_two_pixels_wide",
                   {"-size", "2x400", "gradient:green-white", "-colors", "10", "-type", "Palette",
                    "BMP3:pic.bmp"},
                   2,
                   400,
                   4,
                   {},
                   "ORBM"},
        // ImageMagick's own BMP header (124 bytes), rows not a multiple of 8.
        BitmapCase{"wide_colours_odd_width_124_byte_header",
                   {"-size", "43x21", "gradient:yellow-navy", "-colors", "50", "-type", "Palette",
                    "-compress", "None", "BMP:pic.bmp"},
                   43,
                   21,
                   8,
                   {},
                   "ORBM"},
        // The oldest header: 12 bytes, 3-byte colour entries.
        BitmapCase{"wide_colours_oldest_header",
                   {"rose:", "-colors", "40", "-type", "Palette", "BMP2:pic.bmp"},
                   70,
                   46,
                   8,
                   {MakeTestModule(0x4010, "EPA1.BIN", Wide("OxBM", 13, 3))},
                   "OxBM"}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the cases above: if another ImageMagick wrote other headers, they would still pass
// without covering the forms they name. Byte 14 is the low byte of the info header's size.
TEST(LogoFormRoadTest, ImageMagicksBmpHeadersAreTheOnesClaimed) {
  ScratchDir dir;
  MakeBmp(dir, {"-size", "43x21", "gradient:yellow-navy", "-colors", "50", "-type", "Palette",
                "-compress", "None", "BMP:pic.bmp"});
  Bytes b = ReadFileBytes(dir / "pic.bmp");
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(b[14], 124);
  EXPECT_EQ(b[30], 0);  // no compression
  MakeBmp(dir, kGradient16);
  b = ReadFileBytes(dir / "pic.bmp");
  EXPECT_EQ(b[14], 40);
  EXPECT_EQ(b[28], 4);
  MakeBmp(dir, {"rose:", "-colors", "40", "-type", "Palette", "BMP2:pic.bmp"});
  b = ReadFileBytes(dir / "pic.bmp");
  EXPECT_EQ(b[14], 12);
  // The 12-byte header stores width and height in two bytes each, so its bit count lies at 24 and
  // not at 28.
  EXPECT_EQ(b[24], 8);
}

// Colours near the text-mode ones, and the text-mode colour each must become.
struct NearColour {
  Colour bmp;  // blue, green, red, reserved
  Rgb text;    // red, green, blue
};
// The position here is the palette index in the BMP, not the text-mode colour number. Mind the two
// byte orders: {10, 90, 160} is red 160, green 90, blue 10, and becomes AA 55 00.
const NearColour kNear[] = {
    {{8, 6, 4, 0}, {0, 0, 0}},
    {{160, 20, 10, 0}, {0, 0, 0xAA}},
    {{250, 250, 240, 0}, {0xFF, 0xFF, 0xFF}},
    {{10, 90, 160, 0}, {0xAA, 0x55, 0}},
    {{80, 240, 250, 0}, {0xFF, 0xFF, 0x55}},
    {{170, 160, 175, 0}, {0xAA, 0xAA, 0xAA}},
    {{90, 250, 80, 0}, {0x55, 0xFF, 0x55}},
    {{0, 0, 160, 0}, {0xAA, 0, 0}},
};

TEST(LogoFormRoadTest, TextCellLogoShowsTheBmpInTextModeColours) {
  // 5 x 2 cells of 8 x 14 pixels, two table colours per cell, which a cell
  // can show: at least one of them black or one of the text colours 0-7.
  constexpr std::uint32_t kWidth = 40, kHeight = 28;
  // Pairs of indices into kNear, five cells a row. Entries 2, 4 and 6 are the bright colours,
  // outside 0-7, and no pair holds two of them.
  const std::array<std::pair<std::uint8_t, std::uint8_t>, 10> cells = {
      {{1, 2}, {0, 3}, {5, 4}, {7, 6}, {1, 0}, {3, 4}, {6, 5}, {0, 5}, {7, 1}, {0, 2}}};
  BmpSpec recipe{.width = kWidth, .height = kHeight, .bits = 8};
  for (const NearColour& c : kNear) recipe.colours.push_back(c.bmp);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // Pixel 39,27 falls in cell 1 * 5 + 4 = 9, the last pair.
      const auto& [paper, ink] = cells[(y / 14) * 5 + x / 8];
      // A slanted pattern with two ink pixels in every five, so both colours occur in every cell:
      // in the top row x = 0 is ink, 1 is paper and 2 is ink.
      recipe.pixels.push_back((x * 3 + y) % 5 < 2 ? ink : paper);
    }
  Road road;
  // The qualified name means the fixture's MakeBmp, which builds the file's bytes from a recipe,
  // not the helper above that runs ImageMagick.
  WriteFileBytes(road.dir / "pic.bmp", tolvex::test::MakeBmp(recipe));
  Travel(road, {MakeTestModule(0x4002, "EPA.BIN", Cells(17, 6))}, "/epa");
  if (HasFatalFailure()) return;
  // Sized by the picture's 5 x 2 cells and not by the 17 x 6 of the module in the image: 2 + 150 +
  // 70 = 222 bytes.
  EXPECT_EQ(road.logo.size(), 2u + 15 * 10 + 70);
  EXPECT_EQ(road.add.out.find("Notice"), std::string::npos) << road.add.out;
  ASSERT_EQ(road.tiff.width, kWidth);
  ASSERT_EQ(road.tiff.height, kHeight);
  EXPECT_EQ(road.tiff.bits, 4);
  ASSERT_EQ(road.tiff.pixels.size(), std::size_t{kWidth} * kHeight);
  for (std::size_t i = 0; i < road.tiff.pixels.size(); ++i) {
    // No SixBits here: the full text-mode values are expected, and cutting to six bits would turn
    // AA into A8.
    const Rgb expected = kNear[recipe.pixels[i]].text;
    const Rgb shown = TiffColour(road.tiff, i);
    ASSERT_EQ(shown, expected) << "pixel " << i % kWidth << "," << i / kWidth;
  }
}

}  // namespace
}  // namespace tolvex::test
