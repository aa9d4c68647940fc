// A picture's whole road: a BMP made by ImageMagick is added to an image as
// the logo, extracted again and turned into a TIFF, which must show the
// picture's own colours, centred on the canvas above the strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/convert/bottom_strip.h"
#include "tests/logo2tiff/tiff_readback.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// The pixel offset is read from the header, not worked out, because a palette of 100 colours may
// be stored with fewer than 256 entries.
constexpr std::size_t kBmpOffsetField = 10;
constexpr std::size_t kBmpTable = 54;

// Reads four bytes, lowest first. The top byte is widened before its shift, since a value of 80h
// or more would not fit a signed int. The caller makes sure that at + 3 lies inside b.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(LogoEndToEndTest, BmpAddedExtractedAndConvertedShowsThePicture) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.logo_options = 0;                         // black reserved and the strip painted
  recipe.system_bios_data = VesaSystemBiosData();  // its BIOS draws 256 colours
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));

  constexpr std::size_t kWidth = 320, kHeight = 200;
  const ToolRun made = RunTool("/usr/bin/convert",
                               {"-size", "320x200", "radial-gradient:yellow-navy", "-colors", "100",
                                "-compress", "None", "-type", "Palette", "BMP3:pic.bmp"},
                               {.cwd = dir.path});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::vector<std::uint8_t> bmp = ReadFileBytes(dir / "pic.bmp");
  ASSERT_GT(bmp.size(), kBmpTable);
  ASSERT_EQ(bmp[28], 8) << "ImageMagick did not write a 256-colour BMP";
  const std::uint32_t pixel_offset = Le32(bmp, kBmpOffsetField);
  // One byte a pixel and a width of 320, a multiple of 4, leave no row padding, so the index sum
  // further down needs no stride.
  ASSERT_EQ(bmp.size(), pixel_offset + kWidth * kHeight);

  const ToolRun add = RunTolvex({"bios.bin", "/logo", "pic.bmp"}, {.cwd = dir.path});
  ASSERT_EQ(add.exit_status, 0) << add.out << add.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "OrvanBmp.bmp"));

  const ToolRun extract =
      RunTolvex({"bios.bin", "/logo", "extract"}, {.cwd = dir.path, .stdin_text = "logo.orbm\n"});
  ASSERT_EQ(extract.exit_status, 0) << extract.out << extract.err;
  ASSERT_TRUE(std::filesystem::exists(dir / "logo.orbm")) << extract.out;
  // 8 bytes of header, 640 * 480 = 307200 pixels, 4 bytes of "RGB " and 768 of palette make
  // 307980.
  EXPECT_EQ(std::filesystem::file_size(dir / "logo.orbm"), 307980u);

  const ToolRun tiff_run = RunTool(ORBM2TIFF_BINARY, {"logo.orbm", "logo.tiff"}, {.cwd = dir.path});
  ASSERT_EQ(tiff_run.exit_status, 0) << tiff_run.err;
  const TiffPicture tiff = ReadTiff(dir / "logo.tiff");
  ASSERT_TRUE(tiff.opened);
  ASSERT_EQ(tiff.width, 640u);
  ASSERT_EQ(tiff.height, 480u);
  ASSERT_EQ(tiff.pixels.size(), 640u * 480);
  ASSERT_EQ(tiff.red.size(), 256u);

  // TIFF colour maps hold 16-bit components, and six bits survive at their top: 200 becomes 50,
  // then 51200. A failed ASSERT leaves only this lambda, so the loops go on to the next pixel.
  auto expect_colour = [&](std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b) {
    const std::uint8_t index = tiff.pixels[y * 640 + x];
    ASSERT_EQ(tiff.red[index], (r >> 2) << 10) << x << "," << y;
    ASSERT_EQ(tiff.green[index], (g >> 2) << 10) << x << "," << y;
    ASSERT_EQ(tiff.blue[index], (b >> 2) << 10) << x << "," << y;
  };
  for (std::size_t y = 0; y < 464; ++y) {
    for (std::size_t x = 0; x < 640; ++x) {
      // Centred on 640 x 480: (640 - 320) / 2 = 160 and (480 - 200) / 2 = 140.
      const bool picture = y >= 140 && y < 340 && x >= 160 && x < 480;
      if (!picture) {
        expect_colour(x, y, 0, 0, 0);
        continue;
      }
      const std::size_t px = x - 160, py = y - 140;
      // BMP rows run bottom up, so py 0 reads stored row 199. Table entries are blue, green, red
      // and a spare byte, hence the reversed order in the call below.
      const std::uint8_t index = bmp[pixel_offset + (kHeight - 1 - py) * kWidth + px];
      const std::size_t entry = kBmpTable + 4 * std::size_t{index};
      expect_colour(x, y, bmp[entry + 2], bmp[entry + 1], bmp[entry]);
    }
  }
  const auto& strip = BottomStrip();
  // The strip is compared as raw palette indices, not as colours, against the last bytes of the
  // canvas.
  EXPECT_TRUE(std::equal(strip.begin(), strip.end(), tiff.pixels.end() - kStripBytes));
}

}  // namespace
}  // namespace tolvex::test
