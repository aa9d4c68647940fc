// The colours the conversion chooses, measured: the mean CIEDE2000 per pixel
// against the original, for 16 and 256 colours, beside ImageMagick's
// `convert IN -colors N` on the same picture (its default dithering against
// ours with --dither, -dither None against ours without). Ours must be no
// worse than ImageMagick's, and no worse than the figures measured when the
// quantiser was written (so a change that loses quality is seen).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/colour_lab.h"
#include "pictures/decode_picture.h"
#include "pictures/quantise.h"
#include "tests/support/flat_art.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

void Convert(const ScratchDir& dir, const std::vector<std::string>& args) {
  const ToolRun made = RunTool("/usr/bin/convert", args, {.cwd = dir.path, .timeout_seconds = 120});
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

Picture Decoded(const ScratchDir& dir, const std::string& file) {
  const PictureRead read = DecodePicture(ReadFileBytes(dir / file));
  EXPECT_TRUE(read.status) << file << ": " << read.status.reason;
  return read.picture;
}

double Ours(const Picture& original, std::size_t colours, bool dither) {
  const std::vector<Rgb> palette = ChooseColours(original, {}, colours);
  const std::vector<std::uint8_t> indices = MapToPalette(original, palette, dither);
  return MeanDeltaE2000(original,
                        PaletteToPicture(original.width, original.height, indices, palette));
}

struct Row {
  std::string picture;
  std::size_t colours;
  // The figures of ours when the quantiser was written, with a little room.
  double plain_ceiling;
  double dithered_ceiling;
};

const Row kRows[] = {
    {"logo", 16, 0.486, 0.679},       {"logo", 256, 0.010, 0.010},
    {"rose", 16, 5.170, 6.198},       {"rose", 256, 1.655, 1.921},
    {"wizard", 16, 2.027, 2.743},     {"wizard", 256, 0.010, 0.010},
    {"granite", 16, 0.010, 0.010},    {"granite", 256, 0.010, 0.010},
    {"netscape", 16, 11.707, 15.452}, {"netscape", 256, 0.010, 0.010},
    {"badge", 16, 0.018, 0.018},      {"badge", 256, 0.010, 0.010},
    {"bands", 16, 0.038, 0.039},      {"bands", 256, 0.010, 0.010},
    {"banner", 16, 0.432, 0.524},     {"banner", 256, 0.010, 0.010},
};

// The row's picture as a PNG in dir: one of ImageMagick's own, or flat art.
void PutPicture(const ScratchDir& dir, const std::string& picture) {
  for (int i = 0; i < kFlatArtCount; ++i) {
    const FlatArt art = MakeFlatArt(i);
    if (art.name != picture) continue;
    WriteFileBytes(dir / (art.name + ".bmp"), art.bmp);
    Convert(dir, {art.name + ".bmp", art.name + ".png"});
    return;
  }
  Convert(dir, {picture + ":", picture + ".png"});
}

// One case per row, so that ctest runs them side by side.
class Quality : public testing::TestWithParam<Row> {};

INSTANTIATE_TEST_SUITE_P(Pictures, Quality, testing::ValuesIn(kRows), [](const auto& info) {
  return info.param.picture + "_" + std::to_string(info.param.colours);
});

TEST_P(Quality, ColourErrorIsNoWorseThanImageMagicks) {
  const Row& row = GetParam();
  ScratchDir dir;
  PutPicture(dir, row.picture);
  ASSERT_TRUE(std::filesystem::exists(dir / (row.picture + ".png")));
  std::printf("%-9s %4s %10s %10s %10s %10s\n", "picture", "N", "ours", "IM none", "ours FS",
              "IM dither");
  const std::string n = std::to_string(row.colours);
  const std::string in = row.picture + ".png";
  Convert(dir, {in, "-dither", "None", "-colors", n, "im_plain.png"});
  Convert(dir, {in, "-colors", n, "im_dither.png"});
  const Picture original = Decoded(dir, in);
  const double im_plain = MeanDeltaE2000(original, Decoded(dir, "im_plain.png"));
  const double im_dither = MeanDeltaE2000(original, Decoded(dir, "im_dither.png"));
  const double plain = Ours(original, row.colours, false);
  const double dithered = Ours(original, row.colours, true);
  std::printf("%-9s %4zu %10.3f %10.3f %10.3f %10.3f\n", row.picture.c_str(), row.colours, plain,
              im_plain, dithered, im_dither);
  EXPECT_LE(plain, im_plain);
  EXPECT_LE(dithered, im_dither);
  EXPECT_LE(plain, row.plain_ceiling);
  EXPECT_LE(dithered, row.dithered_ceiling);
}

}  // namespace
}  // namespace tolvex::test
