/*
 * Converts small BMPs to logo files and checks the number returned, the console text and the logo
 * as read back. A BmpSpec goes through MakeBmp into a file, the converter makes the logo from it,
 * and ReadLogo yields the rows and palette to compare. Success is 16 for a 256-colour picture and
 * 1 for a 16-colour one; a refusal is 0 and leaves an empty logo file. Both files keep their names
 * within a test, so a logo must be read before the next conversion. Palette entries are handed out
 * from the bottom row up, so pictures are mostly compared by colour, not by index.
 */
#include "modules/convert/convert_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/console.h"
#include "modules/convert/bottom_strip.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/convert_files.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The palette keeps 6 bits a channel, so 255 becomes 63. Red comes first here while a Colour
// starts with blue: {210, 40, 30, 0} gives {7, 10, 52}.
Rgb Shifted256(const Colour& c) {  // red, green, blue
  return {static_cast<std::uint8_t>(c[2] >> 2), static_cast<std::uint8_t>(c[1] >> 2),
          static_cast<std::uint8_t>(c[0] >> 2)};
}
// The 16-colour palette stays in the BMP's own order: {210, 40, 30, 0} gives {52, 10, 7}.
Rgb Shifted16(const Colour& c) {  // blue, green, red
  return {static_cast<std::uint8_t>(c[0] >> 2), static_cast<std::uint8_t>(c[1] >> 2),
          static_cast<std::uint8_t>(c[2] >> 2)};
}
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kFree = {63, 63, 63};

// A row is four planes one after the other with one bit per pixel, the leftmost pixel in the top
// bit; plane 0 gives the lowest bit of the index. With 12 bytes a row, pixel 10 is bit 0x20 of
// byte 1 in each 3-byte plane; set in planes 0 and 2 only, it makes index 5.
std::uint8_t PlanarIndex(const Logo& logo, std::size_t x, std::size_t y) {
  const std::size_t plane_bytes = logo.row_bytes / 4;
  std::uint8_t index = 0;
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::uint8_t byte = logo.rows[y * logo.row_bytes + plane * plane_bytes + x / 8];
    if (byte & (0x80 >> (x % 8))) index |= static_cast<std::uint8_t>(1 << plane);
  }
  return index;
}

class ConvertBitmapTest : public ::testing::Test {
 protected:
  struct Result {
    int result = -1;
    std::string out;
  };

  Result Convert(const BmpSpec& recipe, BitmapMode mode, std::uint8_t options) {
    WriteFileBytes(dir / "pic.bmp", MakeBmp(recipe));
    ::testing::internal::CaptureStdout();
    Result r;
    r.result = ConvertBitmapFile((dir / "pic.bmp").string(), logo_path().string(), mode, options)
                   .value_or(0);
    ConsoleFlush();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  std::filesystem::path logo_path() const { return dir / "logo.bin"; }

  // Every picture pixel sits at (left + x, top + y) and shows its own colour.
  static void ExpectPicture256(const Logo& logo, const BmpSpec& recipe, std::size_t top,
                               std::size_t left, std::size_t rows) {
    // `rows` may be less than the picture's height, to leave out rows that the strip covers. A
    // failed ASSERT ends this helper, not the test that called it.
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t x = 0; x < recipe.width; ++x) {
        const std::uint8_t index = logo.rows[(top + y) * logo.row_bytes + left + x];
        const Colour& c = recipe.colours[recipe.pixels[y * recipe.width + x]];
        ASSERT_EQ(logo.palette[index], Shifted256(c)) << "pixel " << x << "," << y;
      }
    }
  }
  // Checks whole rows, padding included, from `from` up to but without `to`. It looks for index 0,
  // whatever colour palette entry 0 holds.
  static void ExpectZeroRows(const Logo& logo, std::size_t from, std::size_t to) {
    for (std::size_t i = from * logo.row_bytes; i < to * logo.row_bytes; ++i)
      ASSERT_EQ(logo.rows[i], 0) << "row " << i / logo.row_bytes;
  }
  // The strip is the end of the row data: rows 464 to 479 on the 480-row canvas.
  static void ExpectStrip(const Logo& logo) {
    const auto& strip = BottomStrip();
    ASSERT_TRUE(std::equal(strip.begin(), strip.end(), logo.rows.end() - kStripBytes));
  }

  ScratchDir dir;
};

// Runs of 7 equal pixels, moved on by 3 colours a row: pixel 15 of row 2 has index 2 + 6 = 8.
// `colours` may be at most 256, as an index is kept in one byte.
BmpSpec Picture256(std::uint32_t width, std::uint32_t height, std::size_t colours = 60) {
  BmpSpec recipe{.width = width, .height = height, .bits = 8, .colours = DistinctColours(colours)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      recipe.pixels.push_back(static_cast<std::uint8_t>((x / 7 + y * 3) % colours));
  return recipe;
}

TEST_F(ConvertBitmapTest, SmallLogoIsCentredOnTheCanvasWithTheStrip) {
  const BmpSpec recipe = Picture256(320, 200);
  const Result r = Convert(recipe, BitmapMode::kLogo, 0);
  ASSERT_EQ(r.result, 16);
  EXPECT_EQ(r.out, "");
  // 8 bytes in front, 640 x 480 of rows, and 772 behind: 256 entries of 3 bytes and 4 more.
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 307980u);
  const Logo logo = ReadLogo(logo_path(), false);
  ASSERT_EQ(logo.width, 640);
  ASSERT_EQ(logo.height, 480);
  EXPECT_TRUE(logo.tag_ok);
  // (480 - 200) / 2 = 140 rows lie above the picture and (640 - 320) / 2 = 160 columns on each
  // side; rows 340 to 463 are the gap down to the strip.
  ExpectZeroRows(logo, 0, 140);
  ExpectZeroRows(logo, 340, 464);
  for (std::size_t row = 140; row < 340; ++row) {
    const auto* line = &logo.rows[row * 640];
    ASSERT_TRUE(std::all_of(line, line + 160, [](auto b) { return b == 0; })) << row;
    ASSERT_TRUE(std::all_of(line + 480, line + 640, [](auto b) { return b == 0; })) << row;
  }
  ExpectPicture256(logo, recipe, 140, 160, 200);
  ExpectStrip(logo);
  EXPECT_EQ(logo.palette[0], kBlack);
  // 60 colours take entries 1 to 60; the rest stay free.
  EXPECT_EQ(logo.palette[61], kFree);
  EXPECT_EQ(logo.palette[255], kFree);
}

TEST_F(ConvertBitmapTest, OptionBitsTurnOffTheStripAndTheBlackEntry) {
  const BmpSpec recipe = Picture256(320, 200);
  {
    ASSERT_EQ(Convert(recipe, BitmapMode::kLogo, 0x01).result, 16);
    const Logo logo = ReadLogo(logo_path(), false);
    ExpectZeroRows(logo, 340, 480);
    EXPECT_EQ(logo.palette[0], kBlack);
  }
  {
    // Only the reserved black goes. The strip is still drawn with indices 0 and 1, though entry 0
    // now belongs to a picture colour.
    ASSERT_EQ(Convert(recipe, BitmapMode::kLogo, 0x40).result, 16);
    const Logo logo = ReadLogo(logo_path(), false);
    ExpectStrip(logo);
    // The first pixel met (bottom row, left) takes entry 0.
    EXPECT_EQ(logo.palette[0], Shifted256(recipe.colours[recipe.pixels[199 * 320]]));
    ExpectPicture256(logo, recipe, 140, 160, 200);
  }
}

// A picture of the full canvas size gets neither strip nor reserved black, with no option bit set.
// Entry 0 goes to the first pixel of the bottom row, whose index is 479 * 3 % 60 = 57.
TEST_F(ConvertBitmapTest, FullScreenLogoKeepsItsSizeWithoutStripOrBlack) {
  const BmpSpec recipe = Picture256(640, 480);
  ASSERT_EQ(Convert(recipe, BitmapMode::kLogo, 0).result, 16);
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 8u + 640 * 480 + 772);
  const Logo logo = ReadLogo(logo_path(), false);
  ASSERT_EQ(logo.width, 640);
  ASSERT_EQ(logo.height, 480);
  ExpectPicture256(logo, recipe, 0, 0, 480);
  EXPECT_EQ(logo.palette[0], Shifted256(recipe.colours[recipe.pixels[479 * 640]]));
}

// (480 - 464) / 2 = 8, so the picture covers rows 8 to 471 and loses its last 8 rows to the strip,
// which leaves 456 to compare.
TEST_F(ConvertBitmapTest, LogoOf464RowsIsCentredAndOverpaintedByTheStrip) {
  const BmpSpec recipe = Picture256(640, 464);
  ASSERT_EQ(Convert(recipe, BitmapMode::kLogo, 0).result, 16);
  const Logo logo = ReadLogo(logo_path(), false);
  ASSERT_EQ(logo.height, 480);
  ExpectZeroRows(logo, 0, 8);
  ExpectPicture256(logo, recipe, 8, 0, 464 - 8);  // rows 464 to 471 lie under the strip
  ExpectStrip(logo);
}

TEST_F(ConvertBitmapTest, RowsOf256ColoursAreReadWithTheirPadding) {
  // 10 pixels are stored in 12 bytes and written in 16.
  const BmpSpec recipe = Picture256(10, 3, 30);
  ASSERT_EQ(Convert(recipe, BitmapMode::kEpa, 0).result, 16);
  const Logo logo = ReadLogo(logo_path(), false);
  ASSERT_EQ(logo.width, 10);
  ASSERT_EQ(logo.row_bytes, 16u);
  ExpectPicture256(logo, recipe, 0, 0, 3);
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t x = 10; x < 16; ++x) EXPECT_EQ(logo.rows[row * 16 + x], 0);
}

TEST_F(ConvertBitmapTest, SixteenColourRowsAreFourPlanes) {
  // Black and white only: black keeps entry 0 and white entry 15, so every
  // plane holds the same bits.
  BmpSpec recipe{
      .width = 20, .height = 2, .bits = 4, .colours = {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  // Row 0 sets pixels 0, 3, 6, 9, 12, 15 and 16 to 19, row 1 the odd ones. The low 4 bits of each
  // plane's third byte are padding and stay 0.
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      recipe.pixels.push_back(y == 0 ? (x % 3 == 0 || x >= 16) : (x % 2));
  ASSERT_EQ(Convert(recipe, BitmapMode::kLogo, 0).result, 1);
  // This 16-colour logo is not put on the canvas: 20 pixels take 3 bytes a plane, so 12 a row, and
  // the end is 16 entries of 3 bytes and 4 more.
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 8u + 12 * 2 + 52);
  const Logo logo = ReadLogo(logo_path(), true);
  ASSERT_EQ(logo.row_bytes, 12u);
  const std::vector<std::uint8_t> row0 = {0x92, 0x49, 0xF0};  // x % 3 == 0, then 16..19
  const std::vector<std::uint8_t> row1 = {0x55, 0x55, 0x50};
  for (std::size_t plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(std::vector(logo.rows.begin() + plane * 3, logo.rows.begin() + plane * 3 + 3), row0);
    EXPECT_EQ(std::vector(logo.rows.begin() + 12 + plane * 3, logo.rows.begin() + 15 + plane * 3),
              row1);
  }
  EXPECT_EQ(logo.palette[0], kBlack);
  EXPECT_EQ(logo.palette[15], kFree);
}

// `extra_colours` stand in the table but no pixel uses them, so they can only affect which colours
// are reserved. `reserved` pairs an entry with its colour as stored, blue first.
struct ReservationCase {
  const char* name;
  BitmapMode mode;
  std::uint8_t options;
  std::vector<Colour> extra_colours;  // appended to the picture's colours
  std::vector<std::pair<int, Rgb>> reserved;
};

void PrintTo(const ReservationCase& c, std::ostream* os) { *os << c.name; }

class ReservationTest : public ConvertBitmapTest,
                        public ::testing::WithParamInterface<ReservationCase> {};

// A 136 x 126 picture whose bottom row meets 13 colours, left to right: they
// take the free entries in order and the surplus takes the entry of the
// nearest colour (here always the picture colour before it, one step away in
// blue: every reserved colour is far off).
TEST_P(ReservationTest, FixedEntriesAreReservedAndTheRestFilledInOrder) {
  const ReservationCase& c = GetParam();
  BmpSpec recipe{.width = 136, .height = 126, .bits = 4, .colours = DistinctColours(13)};
  recipe.colours.insert(recipe.colours.end(), c.extra_colours.begin(), c.extra_colours.end());
  // The other pixels have colour 0, which the bottom row has already placed, so a surplus colour
  // is met in one pixel only.
  recipe.pixels.assign(136 * 126, 0);
  for (std::uint8_t x = 0; x < 13; ++x) recipe.pixels[125 * 136 + x] = x;
  const Result converted = Convert(recipe, c.mode, c.options);
  ASSERT_EQ(converted.result, 1);
  const Logo logo = ReadLogo(logo_path(), true);

  std::vector<int> free_entries;
  for (int i = 0; i < 16; ++i) {
    const bool reserved = std::any_of(c.reserved.begin(), c.reserved.end(),
                                      [i](const auto& r) { return r.first == i; });
    if (!reserved) free_entries.push_back(i);
  }
  for (const auto& [entry, colour] : c.reserved) EXPECT_EQ(logo.palette[entry], colour) << entry;
  // With four entries reserved 12 are free, so the thirteenth colour finds none and pixel 12
  // shares entry 14 with pixel 11. With two or fewer reserved all 13 fit.
  const std::size_t placed = std::min<std::size_t>(free_entries.size(), 13);
  for (std::size_t x = 0; x < 13; ++x) {
    const int expected = free_entries[std::min(x, placed - 1)];
    EXPECT_EQ(PlanarIndex(logo, x, 125), expected) << "pixel " << x;
    if (x < placed) {
      EXPECT_EQ(logo.palette[expected], Shifted16(recipe.colours[x])) << "pixel " << x;
    }
  }
  const std::string notice = "Notice: " + (dir / "pic.bmp").string() +
                             " has more colours than the logo's palette has free entries; " +
                             std::to_string(13 - placed) +
                             " pixels took the nearest colour it holds\n";
  EXPECT_EQ(converted.out, placed < 13 ? notice : "");
}

const Rgb kWhite = {63, 63, 63};
const Rgb kGrey128 = {32, 32, 32};
const Rgb kPureBlue = {63, 0, 0};  // blue, green, red

// In the second case the table's grey 150 is taken rather than 90 and stored as 150 >> 2 = 37, and
// {210, 40, 30, 0} takes the place of pure blue. Bits 0x90 drop grey and blue in EPA mode; in a
// logo 0x20 drops white and 0x40 black. Bit 0x01 leaves a 16-colour logo with nothing reserved,
// while the 256-colour one tested above keeps its black.
INSTANTIATE_TEST_SUITE_P(
    Options, ReservationTest,
    ::testing::Values(
        ReservationCase{"epa_defaults",
                        BitmapMode::kEpa,
                        0,
                        {},
                        {{0, kBlack}, {7, kGrey128}, {9, kPureBlue}, {15, kWhite}}},
        ReservationCase{"epa_grey_and_blue_from_the_table",
                        BitmapMode::kEpa,
                        0,
                        {{90, 90, 90, 90}, {150, 150, 150, 150}, {210, 40, 30, 0}},
                        {{0, kBlack}, {7, {37, 37, 37}}, {9, {52, 10, 7}}, {15, kWhite}}},
        ReservationCase{
            "epa_without_grey_and_blue", BitmapMode::kEpa, 0x90, {}, {{0, kBlack}, {15, kWhite}}},
        ReservationCase{"logo_without_white", BitmapMode::kLogo, 0x20, {}, {{0, kBlack}}},
        ReservationCase{"logo_without_black", BitmapMode::kLogo, 0x40, {}, {{15, kWhite}}},
        ReservationCase{"logo_without_frame_colours", BitmapMode::kLogo, 0x01, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Colours are matched by value, not by their place in the table: entry 4 is made equal to entry 1,
// so pixels 0, 2 and 4 must get one index.
TEST_F(ConvertBitmapTest, IdenticalTableEntriesShareOneIndex) {
  BmpSpec recipe{.width = 8, .height = 1, .bits = 8, .colours = DistinctColours(6)};
  recipe.colours[4] = recipe.colours[1];
  recipe.pixels = {1, 2, 4, 3, 4, 1, 5, 0};
  ASSERT_EQ(Convert(recipe, BitmapMode::kEpa, 0).result, 16);
  const Logo logo = ReadLogo(logo_path(), false);
  EXPECT_EQ(logo.rows[0], logo.rows[2]);
  EXPECT_EQ(logo.rows[0], logo.rows[4]);
  EXPECT_NE(logo.rows[0], logo.rows[1]);
  ExpectPicture256(logo, recipe, 0, 0, 1);
}

TEST_F(ConvertBitmapTest, UnsupportedDepthIsRefusedWithAnEmptyOutput) {
  for (std::uint16_t bits : {1, 16, 24, 32}) {
    BmpSpec recipe{.width = 8, .height = 2, .bits = bits};
    const Result r = Convert(recipe, BitmapMode::kLogo, 0);
    EXPECT_EQ(r.result, 0) << bits;
    EXPECT_EQ(r.out, " !! BMP colors not support (Only support 16 & 256 colors) !!\n") << bits;
    ASSERT_TRUE(std::filesystem::exists(logo_path()));
    EXPECT_EQ(std::filesystem::file_size(logo_path()), 0u);
  }
}

struct MalformedCase {
  const char* name;
  BmpSpec recipe;
  BitmapMode mode;
  const char* message_part;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedBmpTest : public ConvertBitmapTest,
                         public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedBmpTest, IsRefusedWithAMessageAndNoLogo) {
  const MalformedCase& c = GetParam();
  WriteFileBytes(logo_path(), {1, 2, 3});  // an earlier output is emptied
  const Result r = Convert(c.recipe, c.mode, 0);
  EXPECT_EQ(r.result, 0);
  EXPECT_NE(r.out.find(" !! BMP "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.message_part), std::string::npos) << r.out;
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 0u);
}

// Fills in what a recipe leaves out, so that it fails for its intended fault: pixels for width x
// height, all index 0, and a table if it has none. A width or height of 0 gives no pixels.
BmpSpec WithPixels(BmpSpec recipe) {
  recipe.pixels.assign(std::size_t{recipe.width} * recipe.height, 0);
  if (recipe.colours.empty()) recipe.colours = DistinctColours(recipe.bits == 4 ? 16 : 4);
  return recipe;
}

// 3220 pixels of 8 bits and 6440 of 4 bits both make rows of 3220 bytes. With one byte cut, 15 of
// the 16 pixel bytes are left. The two canvas cases each go over in one direction only, so width
// and height must both be checked.
INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedBmpTest,
    ::testing::Values(
        MalformedCase{"zero_width", WithPixels({.width = 0, .height = 4}), BitmapMode::kEpa,
                      "0 or negative"},
        MalformedCase{"zero_height", WithPixels({.width = 8, .height = 0}), BitmapMode::kEpa,
                      "0 or negative"},
        // A negative height is a top-down picture (bmp_variants_test); a
        // negative width is no picture.
        MalformedCase{"negative_width", WithPixels({.width = 8, .height = 2, .width_field = -8}),
                      BitmapMode::kEpa, "0 or negative"},
        MalformedCase{"row_wider_than_buffer_256", WithPixels({.width = 3220, .height = 1}),
                      BitmapMode::kEpa, "row buffer"},
        MalformedCase{"row_wider_than_buffer_16",
                      WithPixels({.width = 6440, .height = 1, .bits = 4}), BitmapMode::kEpa,
                      "row buffer"},
        MalformedCase{"pixel_offset_beyond_file",
                      WithPixels({.width = 8, .height = 2, .pixel_offset = 100000}),
                      BitmapMode::kEpa, "beyond the end of the file"},
        MalformedCase{"pixel_data_cut_short", WithPixels({.width = 8, .height = 2, .cut_tail = 1}),
                      BitmapMode::kEpa, "pixel data needs 16 bytes"},
        MalformedCase{"run_length_coded_rows",
                      WithPixels({.width = 8, .height = 2, .compression = 1}), BitmapMode::kEpa,
                      "compressed"},
        MalformedCase{"logo_wider_than_canvas_but_low", WithPixels({.width = 648, .height = 200}),
                      BitmapMode::kLogo, "does not fit the 640 x 480 logo canvas"},
        MalformedCase{"logo_higher_than_canvas_but_narrow",
                      WithPixels({.width = 320, .height = 488}), BitmapMode::kLogo,
                      "does not fit the 640 x 480 logo canvas"}),
    [](const auto& info) { return std::string(info.param.name); });

// BMP rows are stored in multiples of 4 bytes, so 3216 is the last size before the refused 3220.
// 6432 pixels of 4 bits are 3216 bytes too, and again 3216 as four planes of 804.
TEST_F(ConvertBitmapTest, WidestRowsThatFitTheBufferAreConverted) {
  EXPECT_EQ(Convert(WithPixels({.width = 3216, .height = 2}), BitmapMode::kEpa, 0).result, 16);
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 8u + 3216 * 2 + 772);
  EXPECT_EQ(
      Convert(WithPixels({.width = 6432, .height = 2, .bits = 4}), BitmapMode::kEpa, 0).result, 1);
  EXPECT_EQ(std::filesystem::file_size(logo_path()), 8u + 3216 * 2 + 52);
}

}  // namespace
}  // namespace tolvex::test
