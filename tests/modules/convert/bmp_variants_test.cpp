// BMPs as image editors write them: every header variant must give the very
// logo that the same picture gives as a plain 40-byte, bottom-up BMP with a
// full colour table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "modules/convert/convert_bitmap.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/convert_files.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

constexpr Colour kBlackEntry = {0, 0, 0, 0};

// A picture that uses every entry of its table and, with `beyond`, indices
// past it (which show black).
BmpSpec Picture(std::uint16_t bits, std::uint32_t width, std::uint32_t height, std::size_t colours,
                std::size_t beyond = 0) {
  BmpSpec recipe{.width = width, .height = height, .bits = bits};
  recipe.colours = DistinctColours(colours, 130);
  // Entry 1 is replaced once the table is made, so `colours` must be at least 2.
  recipe.colours[1] = {150, 150, 150, 150};  // a grey the EPA reservation picks
  // Each row starts 3 indices further on than the one above. Modulo 16 the seven rows of a 21 x 7
  // picture start at 0, 3, 6, 9, 12, 15 and 2, so no two are alike and rows taken in the wrong
  // order give another logo.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      recipe.pixels.push_back(static_cast<std::uint8_t>((x + 3 * y) % (colours + beyond)));
  return recipe;
}

// The same picture as a plain BMP: 40-byte header, bottom-up, the table
// filled up to the depth with black.
BmpSpec Plain(BmpSpec recipe) {
  // 3-byte entries have no reserved byte: it reads as 0.
  if (recipe.info_size == 12)
    for (Colour& c : recipe.colours) c[3] = 0;
  recipe.info_size = 40;
  recipe.top_down = false;
  recipe.colours_used.reset();
  recipe.table_gap = 0;
  // Indices past a short table must show black, so the plain picture spells those entries out: a
  // 4-bit table of 6 gets black entries 6 to 15.
  recipe.colours.resize(recipe.bits == 4 ? 16 : 256, kBlackEntry);
  return recipe;
}

struct VariantCase {
  const char* name;
  BmpSpec recipe;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

BmpSpec With(BmpSpec recipe, std::uint32_t info_size, bool top_down = false) {
  recipe.info_size = info_size;
  recipe.top_down = top_down;
  return recipe;
}

// Call it with the table at its final length: the colours-used field takes that length here and
// does not follow later changes.
BmpSpec ShortTable(BmpSpec recipe, std::size_t gap) {
  recipe.colours_used = static_cast<std::uint32_t>(recipe.colours.size());
  recipe.table_gap = gap;
  return recipe;
}

class BmpVariantTest : public ::testing::TestWithParam<VariantCase> {
 protected:
  // Returns the bytes of the logo. Each call writes the same two files, so the logo is read back
  // before the next call replaces it.
  std::vector<std::uint8_t> Converted(const BmpSpec& recipe, BitmapMode mode,
                                      std::uint8_t options) {
    WriteFileBytes(dir / "pic.bmp", MakeBmp(recipe));
    ::testing::internal::CaptureStdout();
    const int result =
        ConvertBitmapFile((dir / "pic.bmp").string(), (dir / "logo.bin").string(), mode, options)
            .value_or(0);
    // Flushed before the capture ends, or text still held by the console would be missing from
    // `out`.
    ConsoleFlush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(result, 0) << out;
    // No refusal; a notice on colours that took the nearest entry may come.
    EXPECT_EQ(out.find(" !! "), std::string::npos) << out;
    return ReadFileBytes(dir / "logo.bin");
  }
  ScratchDir dir;
};

TEST_P(BmpVariantTest, GivesTheLogoOfThePlainBmp) {
  const BmpSpec& variant = GetParam().recipe;
  for (const BitmapMode mode : {BitmapMode::kLogo, BitmapMode::kEpa}) {
    const std::vector<std::uint8_t> expected = Converted(Plain(variant), mode, 0);
    // A 16-colour logo has 60 bytes besides its rows, 8 in front and 52 behind, so a size above 60
    // shows that there are rows to compare. Two empty files would be equal as well.
    ASSERT_GT(expected.size(), 60u);
    EXPECT_EQ(Converted(variant, mode, 0), expected) << (mode == BitmapMode::kEpa ? "EPA" : "logo");
  }
}

// Both widths need row padding in the BMP: 21 pixels of 4 bits fill 10.5 bytes and are stored in
// 12, 43 pixels of 8 bits are stored in 44.
const BmpSpec k16 = Picture(4, 21, 7, 16);
const BmpSpec k256 = Picture(8, 43, 9, 200);

// The filler cases put 40 and 1000 bytes between table and pixels, so reading pixels straight
// after the table gives a wrong picture. The 12-byte header has no colours-used field that could
// state its 30 entries. In the last case 6 colours and 10 indices beyond them make 16 values, so
// each index that 4 bits can hold occurs.
INSTANTIATE_TEST_SUITE_P(
    Headers, BmpVariantTest,
    ::testing::Values(
        VariantCase{"info_52_16", With(k16, 52)}, VariantCase{"info_56_16", With(k16, 56)},
        VariantCase{"info_64_16", With(k16, 64)}, VariantCase{"info_108_16", With(k16, 108)},
        VariantCase{"info_124_16", With(k16, 124)}, VariantCase{"info_52_256", With(k256, 52)},
        VariantCase{"info_56_256", With(k256, 56)}, VariantCase{"info_64_256", With(k256, 64)},
        VariantCase{"info_108_256", With(k256, 108)}, VariantCase{"info_124_256", With(k256, 124)},
        VariantCase{"core_12_16", With(k16, 12)}, VariantCase{"core_12_256", With(k256, 12)},
        VariantCase{"top_down_16", With(k16, 40, true)},
        VariantCase{"top_down_256", With(k256, 40, true)},
        VariantCase{"top_down_124_256", With(k256, 124, true)},
        VariantCase{"short_table_16", ShortTable(Picture(4, 21, 7, 6, 5), 0)},
        VariantCase{"short_table_256", ShortTable(Picture(8, 43, 9, 30, 9), 0)},
        VariantCase{"short_table_with_filler_after_it_16",
                    ShortTable(With(Picture(4, 21, 7, 6, 5), 108), 40)},
        VariantCase{"short_table_with_filler_after_it_256",
                    ShortTable(With(Picture(8, 43, 9, 30, 9), 124, true), 1000)},
        VariantCase{"core_12_short_table", With(Picture(8, 43, 9, 30, 9), 12)},
        VariantCase{"indices_past_a_short_table", Picture(4, 21, 7, 6, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpVariantMessageTest, BadSizesArePrintedSigned) {
  ScratchDir dir;
  const struct {
    BmpSpec recipe;
    const char* message;
  } cases[] = {
      {{.width = 8, .height = 2, .colours = DistinctColours(4), .width_field = -8},
       "(-8 x 2 as stored)"},
      {{.width = 8,
        .height = 2,
        .colours = DistinctColours(4),
        .info_size = 124,
        .width_field = -3},
       "(-3 x 2 as stored)"},
      {{.width = 8, .height = 0, .colours = DistinctColours(4), .top_down = true},
       "(8 x 0 as stored)"},
      {{.width = 8, .height = 2, .colours = DistinctColours(4), .height_field = -70000},
       "picture of 8 x -70000 is too large"},
      {{.width = 8, .height = 2, .colours = DistinctColours(4), .info_size = 20},
       "info header of 20 bytes"},
  };
  for (const auto& c : cases) {
    BmpSpec recipe = c.recipe;
    // Sized from the recipe's width and height, not from the overriding fields: a width field of
    // -8 still comes with 16 pixels.
    recipe.pixels.assign(std::size_t{recipe.width} * recipe.height, 0);
    WriteFileBytes(dir / "pic.bmp", MakeBmp(recipe));
    ::testing::internal::CaptureStdout();
    const int result = ConvertBitmapFile((dir / "pic.bmp").string(), (dir / "logo.bin").string(),
                                         BitmapMode::kEpa, 0)
                           .value_or(0);
    ConsoleFlush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// The 12-byte header keeps the depth at file offset 24, the longer ones at 28. Here offset 28
// already lies in the colour table, which starts at 26.
TEST(BmpVariantMessageTest, A256ColourCoreBmpIsNotCalledAnUnsupportedDepth) {
  ScratchDir dir;
  const BmpSpec recipe = With(k256, 12);
  WriteFileBytes(dir / "pic.bmp", MakeBmp(recipe));
  EXPECT_EQ(BmpBitsPerPixel(ReadFileBytes(dir / "pic.bmp")), 8);
}

}  // namespace
}  // namespace tolvex::test
