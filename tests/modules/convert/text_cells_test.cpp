#include "modules/convert/text_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tolvex::test {
namespace {

constexpr std::uint8_t kBlue = 1, kRed = 4, kGrey = 7, kYellow = 14, kWhite = 15, kBlack = 0;

TEST(TextCells, NearestTextColour) {
  const struct {
    BmpColour bmp;  // blue, green, red, reserved
    std::uint8_t colour;
  } cases[] = {
      {{0, 0, 0, 0}, 0},           {{0xAA, 0, 0, 0}, 1},        {{0, 0x55, 0xAA, 0}, 6},
      {{0xFF, 0xFF, 0xFF, 9}, 15}, {{200, 200, 200, 0}, 7},     {{0x80, 0x80, 0x80, 0}, 7},
      {{0x40, 0x40, 0x40, 0}, 8},  {{0x30, 0xF0, 0xF0, 0}, 14}, {{250, 90, 80, 0}, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestTextColour(c.bmp), c.colour)
        << int(c.bmp[0]) << "," << int(c.bmp[1]) << "," << int(c.bmp[2]);
  for (std::uint8_t c = 0; c < 16; ++c) {
    const Rgb& rgb = TextModeColours()[c];
    EXPECT_EQ(NearestTextColour({rgb[2], rgb[1], rgb[0], 0}), c);
  }
}

// A design of two colours per cell: "ink" where (x + 2y) % 5 < 2, on a paper
// colour; the cells of the design, row by row.
struct CellDesign {
  std::uint8_t paper, ink;
};

bool Ink(std::size_t x, std::size_t y) { return (x + 2 * y) % 5 < 2; }

TextPicture Draw(std::uint32_t width, std::uint32_t height, std::uint32_t columns,
                 const std::vector<CellDesign>& cells) {
  TextPicture p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const CellDesign& d = cells[(y / 14) * columns + x / 8];
      p.colours[std::size_t{y} * width + x] = Ink(x, y) ? d.ink : d.paper;
    }
  return p;
}

std::array<std::uint8_t, kEmblemBytes> Emblem() {
  std::array<std::uint8_t, kEmblemBytes> e{};
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(0xC0 ^ i);
  return e;
}

TEST(TextCells, TwoColourCellsAreDrawnExactly) {
  // 20 x 20 pixels: 3 x 2 cells, the last column and row padded with black,
  // so their cells hold black and one other colour.
  const std::vector<CellDesign> design = {{kBlue, kYellow}, {kWhite, kBlue},   {kBlack, kRed},
                                          {kBlack, kGrey},  {kYellow, kBlack}, {kBlack, kBlack}};
  const TextPicture picture = Draw(20, 20, 3, design);
  const auto emblem = Emblem();
  const CellLogo logo = MakeCellLogo(picture, emblem);
  ASSERT_EQ(logo.bytes.size(), 2u + 15 * 6 + 70);
  EXPECT_EQ(logo.bytes[0], 3);
  EXPECT_EQ(logo.bytes[1], 2);
  EXPECT_EQ(logo.approximated, 0u);
  EXPECT_TRUE(std::equal(emblem.begin(), emblem.end(), logo.bytes.end() - 70));

  // Background black where the cell holds black, else its colour of 0-7;
  // the other colour is the foreground and its pixels are the set bits.
  struct Expected {
    std::uint8_t background, foreground;
  };
  const Expected expected[6] = {{kBlue, kYellow}, {kBlue, kWhite},   {kBlack, kRed},
                                {kBlack, kGrey},  {kBlack, kYellow}, {kBlack, kBlack}};
  for (std::size_t cell = 0; cell < 6; ++cell) {
    const Expected& e = expected[cell];
    EXPECT_EQ(logo.bytes[2 + cell], e.foreground | e.background << 4) << cell;
    for (std::size_t line = 0; line < 14; ++line) {
      std::uint8_t byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::size_t x = (cell % 3) * 8 + bit, y = (cell / 3) * 14 + line;
        const bool inside = x < 20 && y < 20;
        if (inside && e.foreground != e.background && picture.colours[y * 20 + x] == e.foreground)
          byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      EXPECT_EQ(logo.bytes[2 + 6 + 14 * cell + line], byte) << "cell " << cell << " line " << line;
    }
  }
}

TEST(TextCells, CellsOfMoreThanTwoColoursAreCounted) {
  TextPicture picture{16, 14, std::vector<std::uint8_t>(16 * 14, kBlue)};
  picture.colours[3] = kYellow;
  picture.colours[4] = kWhite;  // cell 0: blue, yellow, white
  picture.colours[8] = kRed;    // cell 1: blue, red (exact)
  const CellLogo logo = MakeCellLogo(picture, Emblem());
  EXPECT_EQ(logo.approximated, 1u);
  // Cell 0: background blue, foreground yellow (the lower of two equal
  // counts); white is nearer yellow than blue, so it is set too.
  EXPECT_EQ(logo.bytes[2], kYellow | kBlue << 4);
  EXPECT_EQ(logo.bytes[2 + 2], 0x18);
  EXPECT_EQ(logo.bytes[3], kRed | kBlue << 4);
  EXPECT_EQ(logo.bytes[2 + 2 + 14], 0x80);
}

TEST(TextCells, BrightOnlyCellsGetABlackBackground) {
  TextPicture picture{8, 14, std::vector<std::uint8_t>(8 * 14, kYellow)};
  const CellLogo logo = MakeCellLogo(picture, Emblem());
  EXPECT_EQ(logo.bytes[2], kYellow);
  for (std::size_t line = 0; line < 14; ++line) EXPECT_EQ(logo.bytes[3 + line], 0xFF);
  EXPECT_EQ(logo.approximated, 0u);
}

TEST(TextCells, PicturesBeyondTheCellLimitsGiveNothing) {
  for (const auto& [w, h] : {std::pair{137u, 14u}, std::pair{8u, 3571u}, std::pair{0u, 14u}}) {
    TextPicture picture{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
    EXPECT_TRUE(MakeCellLogo(picture, Emblem()).bytes.empty()) << w << " x " << h;
  }
  TextPicture widest{136, 3570, std::vector<std::uint8_t>(136 * 3570)};
  EXPECT_EQ(MakeCellLogo(widest, Emblem()).bytes.size(), 2u + 15 * 17 * 255 + 70);
}

}  // namespace
}  // namespace tolvex::test
