// Logos added to builder images that carry picture modules of their own: the
// new logo takes the image's signature, keeps to its number of colours and,
// for EPA logos in text cells, to that form and its emblem.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modules/convert/convert_bitmap.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"
#include "tests/support/convert_files.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The eight bytes that open both bitmap forms: the signature, then width and height, low byte
// first, so a width of 640 (280h) becomes 80 02. The signature must be four characters, because
// the builders below resize to totals that count a header of exactly 8.
Bytes Header(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(signature.begin(), signature.end());
  b.insert(b.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  return b;
}

// LogoBitmaps of either form, their rows and palette a plain pattern.
Bytes Logo16(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b = Header(signature, width, height);
  // Four bits a pixel, each row rounded up to whole bytes. The argument of resize is the total
  // size, so the 8 header bytes are part of it: 20 x 3 gives 8 + 4 * 3 * 3 = 44 bytes, and 96 once
  // the tag and the 48 palette bytes follow.
  b.resize(8 + 4 * ((width + 7) / 8) * height, 0x5A);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 48, 0x21);
  return b;
}

Bytes Logo256(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b = Header(signature, width, height);
  // One byte a pixel, with rows padded to a multiple of 8: 13 x 5 takes 16 * 5 = 80 bytes. With 3
  // palette bytes for each of 256 colours the size differs from the 16-colour form of the same
  // picture, 860 bytes here.
  b.resize(8 + (width + 7) / 8 * 8 * height, 0x33);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 768, 0x12);
  return b;
}

std::array<std::uint8_t, 70> OwnEmblem() {
  std::array<std::uint8_t, 70> e{};
  // The product passes 255 from i = 52 on and the cast keeps its low byte. As 5 is odd, the 70
  // values are all different, so an emblem that is shifted, cut or zeroed can't compare equal to
  // this one.
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(0x3C ^ (i * 5));
  return e;
}

// A text-cell EPA logo of columns x rows cells, ending in the emblem.
Bytes CellLogo(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  // Fifteen bytes for each cell, one attribute and 14 glyph lines, after the two size bytes: 17 x
  // 6 cells make 2 + 1530 bytes, and 1602 with the emblem. ExpectedCells writes the same layout
  // byte by byte.
  b.resize(2 + 15 * std::size_t{columns} * rows, 0x17);
  const auto emblem = OwnEmblem();
  b.insert(b.end(), emblem.begin(), emblem.end());
  return b;
}

BmpSpec Bmp16(std::uint32_t width, std::uint32_t height) {
  BmpSpec recipe{.width = width, .height = height, .bits = 4, .colours = DistinctColours(16)};
  // Colour indices 1 to 7, counted on from row to row. The 21-pixel width used below is no
  // multiple of 8, so a conversion also has to pad its rows.
  for (std::uint32_t i = 0; i < width * height; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % 7 + 1));
  return recipe;
}

BmpSpec Bmp256(std::uint32_t width, std::uint32_t height) {
  BmpSpec recipe{.width = width, .height = height, .bits = 8, .colours = DistinctColours(40)};
  // Forty different indices, more than a 16-colour picture can hold. The 24 x 6 picture has 144
  // pixels, so each of the forty is really used.
  for (std::uint32_t i = 0; i < width * height; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % 40));
  return recipe;
}

TestModule Picture(std::uint16_t id, Bytes data, bool compress = false) {
  return MakeTestModule(id, "OWN.BIN", std::move(data), compress);
}

// The decoded module of the given ID that the run added (the chain's last).
Bytes AddedModule(const ToolFixture& f, std::uint16_t module_id) {
  // The changed image is compared with the one before the run, then the last module of the chain
  // is taken as the added one. ADD_FAILURE is used since a function that returns a value can't
  // hold an ASSERT. After a failure the result is empty, so callers that index into it check its
  // size first.
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  if (chain.empty() || chain.back().module_id != module_id) {
    ADD_FAILURE() << "no module " << std::hex << module_id << " at the chain's end";
    return {};
  }
  return DecodeModuleAt(f.Image(), chain.back().offset);
}

ToolRun RunWith(const ToolFixture& f, std::vector<std::string> before_image,
                const std::vector<std::string>& args) {
  // Options with two dashes go before the image name and the option words after it, which is why
  // the two lists come in separately. NO_COLOR keeps colour codes out of the text that the tests
  // search.
  before_image.push_back(kImageName);
  before_image.insert(before_image.end(), args.begin(), args.end());
  return RunTolvex(before_image, {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
}

struct SignatureCase {
  const char* name;
  std::vector<TestModule> modules;
  std::string forced;  // --logo-signature, when not empty
  std::string expected;
};

TEST(LogoSignature, ComesFromTheImagesOwnPictures) {
  // One byte too many: the header's 20 x 3 asks for 96 bytes in the 16-colour form and 852 in the
  // other, and this has 97. A reader that looked only at the first letters would still take QZBM
  // from it.
  Bytes cut = Logo16("QZBM", 20, 3);
  cut.push_back(0);
  TestModule damaged = Picture(0x4000, Logo16("QZBM", 20, 3));
  // The raw bytes are made while the data is still sound, so the header keeps the CRC of the sound
  // data. Flipping the byte before this step would give a module whose CRC fits the changed data.
  damaged.raw = MakeModuleBytes(damaged);
  damaged.raw[damaged.raw.size() - 9] ^= 0x40;  // a palette byte: the CRC no longer holds
  const std::vector<SignatureCase> cases = {
      {"own_logo", {Picture(0x4000, Logo16("QZBM", 20, 3))}, "", "QZBM"},
      {"own_compressed_epa", {Picture(0x4002, Logo256("XyBM", 13, 5), true)}, "", "XyBM"},
      {"first_in_chain_order",
       {Picture(0x4021, Logo16("KZBM", 136, 2)), Picture(0x4000, Logo256("QZBM", 8, 2))},
       "",
       "KZBM"},
      {"size_that_fits_no_form_is_passed_over",
       {Picture(0x4000, cut), Picture(0x401C, Logo256("abBM", 13, 2))},
       "",
       "abBM"},
      // The damaged logo is the one the add replaces, so the image ends sound.
      {"module_whose_data_is_damaged_is_passed_over",
       {damaged, Picture(0x401C, Logo256("abBM", 13, 2))},
       "",
       "abBM"},
      // Beside the logo it replaces: that module is of no form tolvex knows.
      {"no_two_letters", {Picture(0x4021, Logo16("Q1BM", 20, 3))}, "", "ORBM"},
      {"not_a_picture_kind", {Picture(0x4012, Logo16("QZBM", 20, 3))}, "", "ORBM"},
      {"no_picture_modules", {}, "", "ORBM"},
      {"forced_over_the_image", {Picture(0x4000, Logo16("QZBM", 20, 3))}, "AB12", "AB12"},
      {"forced_on_a_plain_image", {}, "z-!~", "z-!~"},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = c.modules;
    f.Build();
    f.Put("pic.bmp", MakeBmp(Bmp16(21, 6)));
    // Without a forced signature the option is left out altogether, so the tool has to choose from
    // the image or fall back to ORBM.
    std::vector<std::string> forced;
    if (!c.forced.empty()) forced = {"--logo-signature", c.forced};
    const ToolRun run = RunWith(f, forced, {"/logo", "pic.bmp"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const Bytes added = AddedModule(f, 0x4000);
    // Stops the case before begin() + 4 is formed on a module that is missing or too short.
    ASSERT_GT(added.size(), 8u);
    EXPECT_EQ(std::string(added.begin(), added.begin() + 4), c.expected);

    // Apart from the signature, the logo is the plain conversion.
    ScratchDir work;
    WriteFileBytes(work / "pic.bmp", MakeBmp(Bmp16(21, 6)));
    // The converter is called directly with the expected signature, and its output has to equal
    // the whole module, pixels and palette included. A conversion that gives no value counts as 0
    // and ends the case here, before a missing file is read.
    ASSERT_EQ(ConvertBitmapFile((work / "pic.bmp").string(), (work / "logo").string(),
                                BitmapMode::kLogo, 0x00, c.expected)
                  .value_or(0),
              1u);
    EXPECT_EQ(added, ReadFileBytes(work / "logo"));
  }
}

struct ColoursCase {
  const char* name;
  TestModule own;
  std::string option;
  bool wide_bmp;
  bool refused;
};

// The limit goes by kind: a 16-colour EPA logo doesn't stop a 256-colour /logo, while a 16-colour
// logo of the same kind does. A 16-colour BMP is accepted beside a 16-colour logo.
TEST(LogoColours, A256ColourBmpIsRefusedBesideSixteenColourLogos) {
  const std::vector<ColoursCase> cases = {
      {"logo_beside_16_colour_logo", Picture(0x4000, Logo16("QZBM", 640, 480), true), "/logo", true,
       true},
      {"epa1_beside_16_colour_epa", Picture(0x4002, Logo16("QZBM", 136, 126)), "/epa1", true, true},
      {"16_colour_bmp_beside_16_colour_logo", Picture(0x4000, Logo16("QZBM", 20, 3)), "/logo",
       false, false},
      {"logo_beside_16_colour_epa", Picture(0x4002, Logo16("QZBM", 136, 126)), "/logo", true,
       false},
      {"logo_beside_256_colour_logo", Picture(0x4000, Logo256("QZBM", 8, 2)), "/logo", true, false},
  };
  for (const ColoursCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {c.own};
    f.recipe.system_bios_data = VesaSystemBiosData();  // a board that draws 256 colours
    f.Build();
    f.Put("pic.bmp", MakeBmp(c.wide_bmp ? Bmp256(24, 6) : Bmp16(24, 6)));
    f.Put("hook.bin", PatternBytes(300, 4));
    const ToolRun run = f.Run({c.option, "pic.bmp", "/oem0", "hook.bin", "/err"});
    EXPECT_EQ(run.exit_status, c.refused ? 1 : 0) << run.out;
    const std::string message =
        "pic.bmp has 256 colours, but the logos of bios.bin are 16-colour pictures; make a "
        "16-colour BMP, for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp\n";
    // Compares two truth values, so the message has to appear in the refused cases and has to be
    // absent from the others.
    EXPECT_EQ(run.out.find(message) != std::string::npos, c.refused) << run.out;
    // The option after a refused one is still carried out.
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back().module_id, 0x4012);
    // The hook module is added in each case. A refused picture leaves the image's own module and
    // the hook, 2 in all; a /logo that takes the place of the old 4000h module also gives 2.
    // Otherwise the old picture, the new one and the hook make 3.
    const bool replaced = c.option == "/logo" && c.own.module_id == 0x4000;
    EXPECT_EQ(chain.size(), c.refused || replaced ? 2u : 3u);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "OrvanBmp.bmp"));
  }
}

// The 16 text-mode colours as a BMP colour table (blue, green, red, 0).
std::vector<Colour> TextModeTable() {
  const std::uint8_t rgb[16][3] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  std::vector<Colour> table;
  // The rows above are written red, green, blue and turned round here: brown {170, 85, 0} is
  // stored as 0, 85, 170, 0. The order of the rows matters too: a pixel's index equals its
  // text-mode colour number, so ExpectedCells can put the indices straight into attributes.
  for (const auto& c : rgb) table.push_back({c[2], c[1], c[0], 0});
  return table;
}

// 3 x 2 cells of 8 x 14 pixels; each cell has a paper and an ink colour, the
// ink where (x + y) % 4 == 0 or x == y % 8.
struct CellColours {
  std::uint8_t paper, ink;
};
// Takes picture coordinates, not cell ones. The top line of an upper cell has ink at x = 0 and 4,
// which is 88h as a glyph byte. A lower cell starts at y = 14 and has ink at 2 and 6, or 22h, so
// swapped cell rows show.
bool Ink(std::size_t x, std::size_t y) { return (x + y) % 4 == 0 || x % 8 == y % 8; }

BmpSpec CellPicture(const std::array<CellColours, 6>& cells) {
  BmpSpec recipe{.width = 24, .height = 28, .bits = 4, .colours = TextModeTable()};
  for (std::size_t y = 0; y < 28; ++y)
    for (std::size_t x = 0; x < 24; ++x) {
      // Cells are counted left to right, then down: pixel (17, 20) lies in cell 1 * 3 + 2 = 5. The
      // y loop is the outer one, so pixel (x, y) ends up at index y * 24 + x.
      const CellColours& c = cells[(y / 14) * 3 + x / 8];
      recipe.pixels.push_back(Ink(x, y) ? c.ink : c.paper);
    }
  return recipe;
}

// The module the design gives, written out by hand: attribute = foreground
// | background << 4, glyph bits where the foreground is.
Bytes ExpectedCells(const std::array<CellColours, 6>& cells,
                    const std::array<std::uint8_t, 6>& backgrounds,
                    const std::array<std::uint8_t, 70>& emblem) {
  Bytes b = {3, 2};
  std::array<std::uint8_t, 6> foregrounds{};
  for (std::size_t i = 0; i < 6; ++i) {
    // The foreground is whichever colour of the pair is not the background, so it can be the
    // paper. Cell 4 has light green paper (10) and black ink with background 0: its attribute is
    // 0Ah, and its glyph bits mark the paper, the inverse of the ink pattern.
    foregrounds[i] = cells[i].paper == backgrounds[i] ? cells[i].ink : cells[i].paper;
    b.push_back(static_cast<std::uint8_t>(foregrounds[i] | backgrounds[i] << 4));
  }
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t line = 0; line < 14; ++line) {
      std::uint8_t byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::size_t x = (i % 3) * 8 + bit, y = (i / 3) * 14 + line;
        const std::uint8_t colour = Ink(x, y) ? cells[i].ink : cells[i].paper;
        if (colour == foregrounds[i]) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      b.push_back(byte);
    }
  b.insert(b.end(), emblem.begin(), emblem.end());
  return b;
}

// Blue on black, white on blue, yellow on grey, red and cyan, black and
// light green, brown and white.
const std::array<CellColours, 6> kDesign = {{{0, 1}, {1, 15}, {7, 14}, {4, 3}, {10, 0}, {6, 15}}};
// Each background is below 8, the range that three attribute bits hold. Cell 4 therefore takes its
// ink, black, as its paper is colour 10. Cells 0 and 3 have two colours below 8; the paper is
// expected there, which covers five or six of the eight pixels in a line.
const std::array<std::uint8_t, 6> kBackgrounds = {0, 1, 7, 4, 0, 6};

TEST(EpaCells, AnImageWithACellLogoGetsCellsAndKeepsItsEmblem) {
  ToolFixture f;
  // The bitmap logo beside it must not decide the form of the EPA logo. The picture is 3 x 2 cells
  // and the old logo 17 x 6: the result keeps the picture's own size and takes only the form and
  // the emblem.
  f.recipe.modules = {Picture(0x4000, Logo256("QZBM", 8, 2)), Picture(0x4002, CellLogo(17, 6))};
  f.Build();
  f.Put("pic.bmp", MakeBmp(CellPicture(kDesign)));
  const ToolRun run = f.Run({"/epa", "pic.bmp"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(run.out.find("Notice"), std::string::npos) << run.out;
  EXPECT_EQ(AddedModule(f, 0x4002), ExpectedCells(kDesign, kBackgrounds, OwnEmblem()));
}

TEST(EpaCells, OtherEpaKindsTakeTheFormAndEmblemOfTheImagesCellLogo) {
  ToolFixture f;
  // The cell logo is compressed and has another ID than the one /epa3 adds, so its form and emblem
  // have to be read from the decoded data of a module that is not being replaced.
  f.recipe.modules = {Picture(0x4002, CellLogo(17, 2), true)};
  f.Build();
  f.Put("pic.bmp", MakeBmp(CellPicture(kDesign)));
  ASSERT_EQ(f.Run({"/epa3", "pic.bmp"}).exit_status, 0);
  EXPECT_EQ(AddedModule(f, 0x401B), ExpectedCells(kDesign, kBackgrounds, OwnEmblem()));
}

TEST(EpaCells, ACellOfThreeColoursIsApproximatedWithANotice) {
  ToolFixture f;
  f.recipe.modules = {Picture(0x4002, CellLogo(17, 6))};
  f.Build();
  BmpSpec recipe = CellPicture(kDesign);
  // Pixel 1 of the top row is paper in the design, so its bit 40h is clear in the glyph byte 88h.
  // The check at the end finds that bit set.
  recipe.pixels[1] = 13;  // a light magenta pixel in the blue-on-black cell
  f.Put("pic.bmp", MakeBmp(recipe));
  const ToolRun run = f.Run({"/epa", "pic.bmp"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Notice: 1 of 6 text cells hold colours a cell cannot show together and "
                         "were approximated\n"),
            std::string::npos)
      << run.out;
  const Bytes added = AddedModule(f, 0x4002);
  // Guards the index below, which skips the two size bytes and the six attributes to reach the
  // first glyph line of cell 0.
  ASSERT_EQ(added.size(), 2u + 15 * 6 + 70);
  // Light magenta is nearer blue than black: drawn in the foreground.
  EXPECT_EQ(added[2 + 6], 0x88 | 0x40);
}

TEST(EpaCells, TheFormCanBeForced) {
  {
    SCOPED_TRACE("bitmap on an image with a cell logo");
    ToolFixture f;
    f.recipe.modules = {Picture(0x4002, CellLogo(17, 6))};
    f.Build();
    f.Put("pic.bmp", MakeBmp(CellPicture(kDesign)));
    ASSERT_EQ(RunWith(f, {"--epa-form", "bitmap"}, {"/epa", "pic.bmp"}).exit_status, 0);
    const Bytes added = AddedModule(f, 0x4002);
    // The 16-colour bitmap form of 24 x 28 pixels: 12 bytes a row for 28 rows, the 8-byte header,
    // and 52 bytes of tag and palette. The old cell logo supplies no signature, hence ORBM.
    ASSERT_EQ(added.size(), 8u + 12 * 28 + 52);
    EXPECT_EQ(std::string(added.begin(), added.begin() + 4), "ORBM");
  }
  {
    SCOPED_TRACE("cells on an image without one: no emblem");
    ToolFixture f;
    f.recipe.modules = {Picture(0x4002, Logo16("QZBM", 136, 126))};
    f.Build();
    f.Put("pic.bmp", MakeBmp(CellPicture(kDesign)));
    const ToolRun run = RunWith(f, {"--epa-form", "cells"}, {"/epa", "pic.bmp"});
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_NE(run.out.find("Notice: the image holds no text-cell EPA logo; pic.bmp gets no boot "
                           "screen emblem\n"),
              std::string::npos)
        << run.out;
    // The empty braces make an array of 70 zero bytes: the emblem's place stays in the module
    // although there is nothing to put in it.
    EXPECT_EQ(AddedModule(f, 0x4002), ExpectedCells(kDesign, kBackgrounds, {}));
  }
  {
    SCOPED_TRACE("a logo kind has no cell form");
    ToolFixture f;
    f.recipe.modules = {Picture(0x4002, CellLogo(17, 6))};
    f.Build();
    f.Put("pic.bmp", MakeBmp(CellPicture(kDesign)));
    ASSERT_EQ(RunWith(f, {"--epa-form", "cells"}, {"/logo", "pic.bmp"}).exit_status, 0);
    EXPECT_EQ(AddedModule(f, 0x4000).size(), 8u + 12 * 28 + 52);
  }
}

TEST(EpaCells, PicturesWiderThanTheCellsAreRefused) {
  ToolFixture f;
  f.recipe.modules = {Picture(0x4002, CellLogo(17, 6))};
  f.Build();
  // One pixel more than the 17 cells of 8 pixels allow. The height limit in the message is 255
  // rows of 14 lines, the most that the one-byte row count can give.
  f.Put("pic.bmp", MakeBmp(Bmp16(137, 14)));
  const ToolRun run = f.Run({"/epa", "pic.bmp", "/err"});
  EXPECT_EQ(run.exit_status, 1) << run.out;
  // The refusal gives the board's own logo size and the way to reach it.
  EXPECT_NE(run.out.find("pic.bmp: the picture is 137 x 14 pixels, larger than a text-cell logo"
                         " can be (136 x 3570) (the board's logo is 136 x 84 pixels in 17 x 6 text"
                         " cells); --fit scales a picture to the board's logo\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

// The default EPA program whose load image is a BMP: its picture is
// converted for the image like a given file.
Bytes ProgramHolding(const Bytes& load_image) {
  Bytes exe(32, 0);
  exe[0] = 'M';
  exe[1] = 'Z';
  // In a DOS program the word at offset 8 is the header's size in 16-byte paragraphs. Two
  // paragraphs are the 32 bytes reserved above, so the load image begins exactly where the BMP is
  // appended.
  exe[8] = 2;  // a header of 2 paragraphs
  exe.insert(exe.end(), load_image.begin(), load_image.end());
  return exe;
}

TEST(DefaultEpaProgram, ItsPictureIsConvertedForTheImage) {
  {
    SCOPED_TRACE("signature");
    ToolFixture f;
    f.recipe.modules = {Picture(0x4000, Logo16("QZBM", 20, 3))};
    f.Build();
    f.Put("ORVANEPA.EXE", ProgramHolding(MakeBmp(Bmp16(21, 6))));
    // No file name follows /epa, so the picture can only come from the program in the run's
    // directory. It has to match a direct conversion with the signature of the image's own logo.
    const ToolRun run = f.Run({"/epa"});
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Combine ORVANEPA.BIN file to bios.bin...\n"), std::string::npos)
        << run.out;
    ScratchDir work;
    WriteFileBytes(work / "pic.bmp", MakeBmp(Bmp16(21, 6)));
    ASSERT_EQ(ConvertBitmapFile((work / "pic.bmp").string(), (work / "logo").string(),
                                BitmapMode::kEpa, 0, "QZBM"),
              1);
    EXPECT_EQ(AddedModule(f, 0x4002), ReadFileBytes(work / "logo"));
  }
  {
    SCOPED_TRACE("cells");
    ToolFixture f;
    f.recipe.modules = {Picture(0x4002, CellLogo(17, 6))};
    f.Build();
    f.Put("ORVANEPA.EXE", ProgramHolding(MakeBmp(CellPicture(kDesign))));
    ASSERT_EQ(f.Run({"/epa"}).exit_status, 0);
    EXPECT_EQ(AddedModule(f, 0x4002), ExpectedCells(kDesign, kBackgrounds, OwnEmblem()));
  }
}

TEST(MibAndEmptyFiles, EmptyTextIsAnEmptyDocumentOtherEmptyFilesAreNamed) {
  {
    ToolFixture f;
    f.Build();
    f.Put("empty.txt", {});
    ASSERT_EQ(f.Run({"/mib", "empty.txt"}).exit_status, 0);
    // The whole module is compared, so an empty text has to give exactly these 22 bytes rather
    // than an empty module or a refusal.
    const Bytes document = {'-',  'M',  'I',  'B',  '-',  0x0B, 0x0C, 0x01, 0x00, 0x03, 0x01,
                            0x04, 0x4E, 0x17, 0x05, 0x01, 0x04, 0x00, 0x16, 0x00, 0x16, 0x00};
    EXPECT_EQ(AddedModule(f, 0x400F), document);
  }
  for (const char* option : {"/orvflash", "/fnt0", "/epa"}) {
    SCOPED_TRACE(option);
    ToolFixture f;
    f.Build();
    f.Put("empty.bin", {});
    const ToolRun run = f.Run({option, "empty.bin", "/err"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("empty.bin is empty: nothing to add\n"), std::string::npos) << run.out;
    EXPECT_EQ(f.Image(), f.before);
  }
}

TEST(MibAndEmptyFiles, TextOfMoreLinesThanTheTableIsRefused) {
  ToolFixture f;
  f.Build();
  // Each newline ends a line, so this is one line over the limit of 16384.
  f.Put("long.txt", Bytes(16385, '\n'));
  f.Put("hook.bin", PatternBytes(300, 4));
  const ToolRun run = f.Run({"/mib", "long.txt", "/oem0", "hook.bin", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("long.txt: the text has more than 16384 lines, the most a MIB document's "
                         "line table holds\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("!!! Combine MIB have some error."), std::string::npos) << run.out;
  // The refused text doesn't stop the option after it: the hook is in the image although the exit
  // status is 1.
  EXPECT_EQ(AddedModule(f, 0x4012), PatternBytes(300, 4));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "OrvanMIB.doc"));
}

}  // namespace
}  // namespace tolvex::test
