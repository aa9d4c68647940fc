// The picture forms the family's boards keep, on builder images: the
// 16-colour logo without its palette block, the 256-colour BMP with a tag of
// the board's own, the emblem alone, and modules under a picture kind's ID
// that hold no picture. --verify knows them, a new logo takes the board's
// form, and a module tolvex cannot write a picture in is replaced only when
// forced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 16-colour LogoBitmap that ends right after its rows.
Bytes BareSixteen(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(signature.begin(), signature.end());
  b.resize(8);
  Put16(b, 4, width);
  Put16(b, 6, height);
  for (std::size_t i = 0; i < 4 * std::size_t((width + 7) / 8) * height; ++i)
    b.push_back(static_cast<std::uint8_t>(i * 37 % 251));
  return b;
}

// A 256-colour LogoBitmap, its rows padded to 8 bytes as boards keep them.
Bytes Bitmap256(const std::string& signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(signature.begin(), signature.end());
  b.resize(8);
  Put16(b, 4, width);
  Put16(b, 6, height);
  const std::size_t row = (width + 7) / 8 * 8;
  for (std::size_t i = 0; i < row * height; ++i) b.push_back(static_cast<std::uint8_t>(i % 256));
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 768, 0x15);
  return b;
}

Bytes WithPalette(Bytes logo) {
  logo.insert(logo.end(), {'R', 'G', 'B', ' '});
  logo.resize(logo.size() + 48, 0x21);
  return logo;
}

// A 256-colour picture with a full table, the colours a gradient.
BmpSpec Picture256(std::uint32_t width, std::uint32_t height) {
  BmpSpec recipe{.width = width, .height = height, .bits = 8};
  for (int i = 0; i < 256; ++i)
    recipe.colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(i * 3), 0});
  for (std::uint32_t i = 0; i < width * height; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / width) % 256));
  return recipe;
}

BmpSpec Picture16(std::uint32_t width, std::uint32_t height, std::size_t colours = 7) {
  BmpSpec recipe{.width = width, .height = height, .bits = 4, .colours = DistinctColours(16)};
  for (std::uint32_t i = 0; i < width * height; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % colours + 1));
  return recipe;
}

constexpr std::uint8_t kTag[2] = {0x20, 0x01};

// The board's own logo: an 8-bit BMP whose "BM" is the tag, with header
// fields a new logo must keep.
Bytes TaggedBmp(std::uint32_t width, std::uint32_t height) {
  Bytes b = MakeBmp(Picture256(width, height));
  b[0] = kTag[0];
  b[1] = kTag[1];
  b[6] = 0x4F;  // the file header's reserved bytes
  b[8] = 0x01;
  Put16(b, 38, 2835);  // 72 dots per inch
  Put16(b, 42, 2835);
  return b;
}

TestModule Picture(std::uint16_t id, Bytes data) {
  return MakeTestModule(id, "OWN.BIN", std::move(data), true);
}

// An option ROM kept under a logo kind's ID, as one board does.
TestModule RomUnderLogoId(std::uint16_t id) {
  return MakeTestModule(id, "LOGO1.BIN", MakeOptionRom(8, 0x8086, 0x1229), true);
}

ToolRun RunWith(const ToolFixture& f, std::vector<std::string> before_image,
                const std::vector<std::string>& args) {
  before_image.push_back(kImageName);
  before_image.insert(before_image.end(), args.begin(), args.end());
  return RunTolvex(before_image, {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
}

// The decoded module of the given ID that the run added (the chain's last).
Bytes AddedModule(const ToolFixture& f, std::uint16_t module_id) {
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  if (chain.empty() || chain.back().module_id != module_id) {
    ADD_FAILURE() << "no module " << std::hex << module_id << " at the chain's end";
    return {};
  }
  return DecodeModuleAt(f.Image(), chain.back().offset);
}

// The BMP's pixels as ImageMagick decodes them: red, green, blue, top row first.
Bytes PixelsByImageMagick(const ScratchDir& dir, const std::string& bmp) {
  const ToolRun dump =
      RunTool("/usr/bin/convert", {bmp, "-depth", "8", "RGB:pixels.rgb"}, {.cwd = dir.path});
  EXPECT_EQ(dump.exit_status, 0) << dump.err;
  return ReadFileBytes(dir / "pixels.rgb");
}

struct VerifyCase {
  const char* name;
  TestModule module;
  std::string notice;  // the picture notice --verify gives, after the module's name
};

// A text-cell logo: columns, rows, an attribute and a glyph per cell, the
// emblem's five glyphs.
Bytes CellLogo(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  b.resize(2 + 15 * columns * rows + 70, 0x1E);
  return b;
}

// Every picture module is named with its form, size in pixels and colours
// (and the signature or tag it carries); one of no form says so.
TEST(PictureForms, VerifyKnowsEveryFormTheFamilyStores) {
  const VerifyCase cases[] = {
      // 640 x 464, 148,488 bytes, as a full-screen logo of one board.
      {"sixteen_colours_without_palette_block", Picture(0x4000, BareSixteen("QZBM", 640, 464)),
       ": 16-colour bitmap, 640 x 464, 16 colours, no palette block (the standard VGA "
       "colours), signature \"QZBM\"\n"},
      {"sixteen_colours_odd_width_without_palette", Picture(0x4002, BareSixteen("QZBM", 21, 9)),
       ": 16-colour bitmap, 21 x 9, 16 colours, no palette block (the standard VGA "
       "colours), signature \"QZBM\"\n"},
      {"sixteen_colours_with_palette_block",
       Picture(0x4002, WithPalette(BareSixteen("TXBM", 136, 84))),
       ": 16-colour bitmap, 136 x 84, 16 colours, signature \"TXBM\"\n"},
      {"two_hundred_fifty_six_colours", Picture(0x4000, Bitmap256("ORBM", 33, 5)),
       ": 256-colour bitmap, 33 x 5, 256 colours, signature \"ORBM\"\n"},
      {"tagged_256_colour_bmp", Picture(0x4000, TaggedBmp(64, 40)),
       ": tagged BMP, 64 x 40, 256 colours, tag 20h 01h\n"},
      {"text_cells", Picture(0x4002, CellLogo(17, 6)), ": text cells, 136 x 84, 16 colours\n"},
      {"emblem_alone", Picture(0x4002, Bytes(70, 0x3C)), ": emblem, 40 x 14, 2 colours\n"},
      {"option_rom_under_a_logo_id", RomUnderLogoId(0x4011),
       " holds an option ROM (55 AA), not a picture (4096 bytes)\n"},
      {"bytes_of_no_form", Picture(0x4000, Bytes(300, 0x11)),
       " is of a form tolvex does not know (300 bytes)\n"},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.checksums = true;
    f.recipe.modules = {c.module};
    f.Build();
    const ToolRun run = RunWith(f, {"--verify"}, {});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    char at[8];
    std::snprintf(at, sizeof at, "%05Xh", PlacesOf(f.recipe).module_offsets[0]);
    EXPECT_EQ(run.out, "notice: picture module \"" + c.module.name + "\" at " + at + c.notice +
                           "bios.bin: 0 faults, 1 notice: sound\n");
  }
}

TEST(PictureForms, TheBarePaletteFormCountsAsSixteenColours) {
  ToolFixture f;
  f.recipe.modules = {Picture(0x4000, BareSixteen("QZBM", 640, 464))};
  f.Build();
  f.Put("wide.bmp", MakeBmp(Picture256(24, 6)));
  f.Put("narrow.bmp", MakeBmp(Picture16(24, 6)));
  const ToolRun wide = f.Run({"/logo", "wide.bmp", "/err"});
  EXPECT_EQ(wide.exit_status, 1) << wide.out;
  EXPECT_NE(wide.out.find("wide.bmp has 256 colours, but the logos of bios.bin are 16-colour "
                          "pictures"),
            std::string::npos)
      << wide.out;
  EXPECT_EQ(f.Image(), f.before);
  // A 16-colour one goes in, with the image's signature and a palette block.
  ASSERT_EQ(f.Run({"/logo", "narrow.bmp"}).exit_status, 0);
  const Bytes added = AddedModule(f, 0x4000);
  ASSERT_EQ(added.size(), 8u + 12 * 6 + 52);
  EXPECT_EQ(std::string(added.begin(), added.begin() + 4), "QZBM");
}

struct TaggedCase {
  const char* name;
  BmpSpec picture;
  std::string option;
  std::uint16_t added_id;
};

TEST(PictureForms, ALogoForATaggedBmpBoardIsWrittenInThatForm) {
  const TaggedCase cases[] = {
      {"wide_picture", Picture256(40, 30), "/logo", 0x4000},
      {"odd_width_wide_picture", Picture256(43, 7), "/logo", 0x4000},
      {"sixteen_colour_picture_becomes_8_bits", Picture16(21, 9), "/logo", 0x4000},
      {"other_logo_kind_of_the_family", Picture256(16, 4), "/logo2", 0x4020},
  };
  for (const TaggedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {Picture(0x4002, WithPalette(BareSixteen("QZBM", 136, 84))),
                        Picture(0x4000, TaggedBmp(64, 40))};
    f.Build();
    f.Put("pic.bmp", MakeBmp(c.picture));
    const ToolRun run = f.Run({c.option, "pic.bmp"});
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Notice: the logos of bios.bin are 256-colour BMPs with the tag 20h "
                           "01h; pic.bmp is written in that form\n"),
              std::string::npos)
        << run.out;
    Bytes added = AddedModule(f, c.added_id);
    ASSERT_GT(added.size(), 54u);
    const Bytes own = TaggedBmp(64, 40);
    EXPECT_EQ(added[0], kTag[0]);
    EXPECT_EQ(added[1], kTag[1]);
    EXPECT_EQ(Get32(added, 2), added.size());
    // The layout of the board's own: header fields, table length, 8 bits.
    for (std::size_t at : {6u, 7u, 8u, 9u, 10u, 11u, 14u, 26u, 38u, 42u, 46u, 50u})
      EXPECT_EQ(added[at], own[at]) << "byte " << at;
    EXPECT_EQ(added[28], 8);
    EXPECT_EQ(Get32(added, 30), 0u);
    EXPECT_EQ(Get32(added, 18), c.picture.width);
    EXPECT_EQ(Get32(added, 22), c.picture.height);  // positive: bottom-up
    const std::size_t row = (c.picture.width + 3) / 4 * 4;
    EXPECT_EQ(added.size(), Get32(own, 10) + row * c.picture.height);

    // With "BM" in place of the tag ImageMagick draws the very picture.
    added[0] = 'B';
    added[1] = 'M';
    f.Put("added.bmp", added);
    EXPECT_EQ(PixelsByImageMagick(f.dir, "added.bmp"), PixelsByImageMagick(f.dir, "pic.bmp"));
    // --verify names the added logo in the board's form.
    char at[8];
    std::snprintf(at, sizeof at, "%05Xh",
                  CheckChangedImage(f.recipe, f.before, f.Image()).back().offset);
    const ToolRun verify = RunWith(f, {"--verify"}, {});
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
    EXPECT_NE(verify.out.find(std::string("\" at ") + at + ": tagged BMP, " +
                              std::to_string(c.picture.width) + " x " +
                              std::to_string(c.picture.height) + ", 256 colours, tag 20h 01h\n"),
              std::string::npos)
        << verify.out;
  }
}

struct ForeignCase {
  const char* name;
  TestModule own;
  std::string option;
  std::string picture;  // the file given
  std::string refusal;
};

TEST(PictureForms, AModuleOfNoPictureFormIsReplacedOnlyWhenForced) {
  const ForeignCase cases[] = {
      {"option_rom_under_logo1", RomUnderLogoId(0x4011), "/logo1", "pic.bmp",
       "bios.bin: the module 4011h at 10000h holds an option ROM (55 AA), not a picture; a picture "
       "in its place may be one its BIOS cannot draw, so pic.bmp is not added (--force adds it "
       "all the same)\n"},
      {"emblem_alone", Picture(0x4002, Bytes(70, 0x3C)), "/epa", "pic.bmp",
       "bios.bin: the module 4002h at 10000h holds only the boot screen emblem (70 bytes), no "
       "picture; a picture in its place may be one its BIOS cannot draw, so pic.bmp is not "
       "added (--force adds it all the same)\n"},
      {"bytes_of_no_form", Picture(0x4000, Bytes(300, 0x11)), "/logo", "pic.bmp",
       "bios.bin: the module 4000h at 10000h holds a picture of a form tolvex does not know (300 "
       "bytes); a picture in its place may be one its BIOS cannot draw, so pic.bmp is not added "
       "(--force adds it all the same)\n"},
  };
  for (const ForeignCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {c.own};
    f.Build();
    char at[16];
    std::snprintf(at, sizeof at, "%05Xh", PlacesOf(f.recipe).module_offsets.at(0));
    f.Put("pic.bmp", MakeBmp(Picture16(24, 6)));
    f.Put("hook.bin", PatternBytes(300, 4));
    const ToolRun refused = f.Run({c.option, c.picture, "/oem0", "hook.bin", "/err"});
    EXPECT_EQ(refused.exit_status, 1);
    std::string refusal = c.refusal;
    refusal.replace(refusal.find("10000h"), 6, at);
    EXPECT_NE(refused.out.find(refusal), std::string::npos) << refused.out;
    // The module stays; the option after the refused one is carried out.
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].module_id, c.own.module_id);
    EXPECT_EQ(chain[1].module_id, 0x4012);

    f.Build();
    const ToolRun forced = RunWith(f, {"--force"}, {c.option, c.picture, "/err"});
    EXPECT_EQ(forced.exit_status, 0) << forced.out;
    const Bytes added = AddedModule(f, c.own.module_id);
    ASSERT_GT(added.size(), 4u);
    EXPECT_EQ(std::string(added.begin(), added.begin() + 4), "ORBM");
    EXPECT_EQ(ChainOf(f.recipe, f.Image()).size(), 1u);  // the new picture alone
  }
}

TEST(PictureForms, AnOptionRomUnderALogoIdIsNoPictureToLearnFrom) {
  ToolFixture f;
  f.recipe.modules = {RomUnderLogoId(0x4011)};
  f.Build();
  f.Put("pic.bmp", MakeBmp(Picture16(24, 6)));
  const ToolRun run = f.Run({"/logo", "pic.bmp"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(run.out.find("not added"), std::string::npos) << run.out;
  const Bytes added = AddedModule(f, 0x4000);
  ASSERT_GT(added.size(), 4u);
  EXPECT_EQ(std::string(added.begin(), added.begin() + 4), "ORBM");
  EXPECT_EQ(ChainOf(f.recipe, f.Image()).front().data, ChainOf(f.recipe, f.before).front().data);
  // The check names what the module holds.
  const ToolRun verify = RunWith(f, {"--verify"}, {});
  EXPECT_NE(verify.out.find("holds an option ROM (55 AA), not a picture"), std::string::npos)
      << verify.out;
}

TEST(PictureForms, ForceOutsideAnAddIsRefused) {
  ToolFixture f;
  f.Build();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--force", "bios.bin", "/D"},
       "tolvex: --force: only with --microcode-add or an option word that adds"},
      {{"--force", "--extract-all", "out", "bios.bin"},
       "tolvex: --force: can't go with --extract-all"},
  };
  for (const auto& [args, message] : cases) {
    const ToolRun run = RunTolvex(args, {.cwd = f.dir.path});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), message);
  }
  EXPECT_EQ(ListDirectory(f.dir.path), std::vector<std::string>{"bios.bin"});
}

}  // namespace
}  // namespace tolvex::test
