#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logo2tiff/tiff_readback.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LogoFile {
  std::uint16_t width = 0, height = 0;
  Bytes pixels;   // width x height
  Bytes palette;  // 768 six-bit components, red, green, blue
};

LogoFile PatternLogo(std::uint16_t width, std::uint16_t height) {
  LogoFile logo{width, height, {}, {}};
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      logo.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
  for (std::size_t i = 0; i < 768; ++i)
    logo.palette.push_back(static_cast<std::uint8_t>(i * 5 % 64));
  logo.palette[3 * 200] = 63;  // red of entry 200 at full scale
  return logo;
}

Bytes LogoBytes(const LogoFile& logo) {
  Bytes b = {'O',
             'R',
             'B',
             'M',
             static_cast<std::uint8_t>(logo.width),
             static_cast<std::uint8_t>(logo.width >> 8),
             static_cast<std::uint8_t>(logo.height),
             static_cast<std::uint8_t>(logo.height >> 8)};
  b.insert(b.end(), logo.pixels.begin(), logo.pixels.end());
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.insert(b.end(), logo.palette.begin(), logo.palette.end());
  return b;
}

ToolRun Orbm2tiff(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunTool(ORBM2TIFF_BINARY, args, {.cwd = dir.path, .argv0 = "orbm2tiff"});
}

struct SizeCase {
  std::uint16_t width, height;
  std::size_t strips;
  std::uint64_t strip_bytes;
};

class Orbm2tiffSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Orbm2tiffSizeTest, WritesPaletteTiffInStripsOf64Rows) {
  const SizeCase& c = GetParam();
  ScratchDir dir;
  const LogoFile logo = PatternLogo(c.width, c.height);
  WriteFileBytes(dir / "in.orbm", LogoBytes(logo));
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", "out.tiff"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm", "out.tiff"}));

  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_TRUE(tiff.opened);
  EXPECT_EQ(tiff.width, c.width);
  EXPECT_EQ(tiff.height, c.height);
  EXPECT_EQ(tiff.bits, 8);
  EXPECT_EQ(tiff.samples, 1);
  EXPECT_EQ(tiff.photometric, 3);  // palette colour
  EXPECT_EQ(tiff.compression, 1);
  EXPECT_EQ(tiff.planar, 1);
  EXPECT_EQ(tiff.resolution_unit, 2);
  EXPECT_FLOAT_EQ(tiff.x_resolution, 300.0f);
  EXPECT_FLOAT_EQ(tiff.y_resolution, 300.0f);
  EXPECT_EQ(tiff.rows_per_strip, 64u);
  EXPECT_EQ(tiff.strip_bytes, std::vector<std::uint64_t>(c.strips, c.strip_bytes));
  EXPECT_EQ(tiff.pixels, logo.pixels);
  ASSERT_EQ(tiff.red.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(tiff.red[i], logo.palette[3 * i] << 10) << i;
    ASSERT_EQ(tiff.green[i], logo.palette[3 * i + 1] << 10) << i;
    ASSERT_EQ(tiff.blue[i], logo.palette[3 * i + 2] << 10) << i;
  }
  EXPECT_EQ(tiff.red[200], 64512);
}

INSTANTIATE_TEST_SUITE_P(Logos, Orbm2tiffSizeTest,
                         ::testing::Values(SizeCase{640, 480, 8, 40960},
                                           SizeCase{136, 126, 2, 136 * 64},
                                           SizeCase{8, 3, 1, 8 * 3}));

TEST(Orbm2tiffToolsTest, LibtiffToolsReadTheOutput) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", LogoBytes(PatternLogo(136, 126)));
  ASSERT_EQ(Orbm2tiff(dir, {"in.orbm", "out.tiff"}).exit_status, 0);
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"out.tiff"}, {.cwd = dir.path});
  ASSERT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("Image Width: 136 Image Length: 126"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("palette color"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Rows/Strip: 64"), std::string::npos) << info.out;
  const ToolRun dump = RunTool("/usr/bin/tiffdump", {"out.tiff"}, {.cwd = dir.path});
  ASSERT_EQ(dump.exit_status, 0) << dump.err;
  EXPECT_NE(dump.out.find("Colormap (320) SHORT (3) 768<"), std::string::npos) << dump.out;
  EXPECT_EQ(info.err + dump.err, "");
}

TEST(Orbm2tiffUsageTest, NeedsExactlyTwoArguments) {
  ScratchDir dir;
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"in.orbm"},
                           std::vector<std::string>{"a", "b", "c"}}) {
    const ToolRun run = Orbm2tiff(dir, args);
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(run.out, "Usage: orbm2tiff in.orbm out.tiff\n");
  }
  EXPECT_TRUE(ListDirectory(dir.path).empty());
}

struct FailureCase {
  const char* name;
  Bytes input;  // empty: no input file at all
  std::string output;
  std::string message_part;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Orbm2tiffFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Orbm2tiffFailureTest, ReportsOnStandardErrorAndLeavesNoTiff) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  if (!c.input.empty()) WriteFileBytes(dir / "in.orbm", c.input);
  const std::vector<std::string> before = ListDirectory(dir.path);
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", c.output});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
  EXPECT_EQ(ListDirectory(dir.path), before);
}

Bytes WithSize(std::uint16_t width, std::uint16_t height, std::size_t drop = 0) {
  LogoFile logo = PatternLogo(8, 2);
  Bytes b = LogoBytes(logo);
  b[4] = static_cast<std::uint8_t>(width);
  b[5] = static_cast<std::uint8_t>(width >> 8);
  b[6] = static_cast<std::uint8_t>(height);
  b[7] = static_cast<std::uint8_t>(height >> 8);
  b.resize(b.size() - drop);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Orbm2tiffFailureTest,
    ::testing::Values(
        FailureCase{"missing_input", {}, "out.tiff", "in.orbm: cannot open"},
        FailureCase{"shorter_than_header", {'O', 'R', 'B', 'M', 8}, "out.tiff", "too short"},
        FailureCase{"zero_width", WithSize(0, 2), "out.tiff", "width 0 and height 2"},
        FailureCase{"zero_height", WithSize(8, 0), "out.tiff", "width 8 and height 0"},
        FailureCase{"negative_width", WithSize(0x8000, 2), "out.tiff", "width -32768"},
        FailureCase{"larger_than_file", WithSize(640, 480), "out.tiff",
                    "640 x 480 logo needs 307980 bytes"},
        FailureCase{"palette_cut_short", WithSize(8, 2, 1), "out.tiff", "needs 796 bytes"},
        FailureCase{"output_cannot_be_created", WithSize(8, 2), "no/such/dir/out.tiff",
                    "cannot be created"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orbm2tiffFailureTest, FailureKeepsAnExistingTarget) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", WithSize(0, 0));
  WriteFileBytes(dir / "out.tiff", {1, 2, 3});
  EXPECT_EQ(Orbm2tiff(dir, {"in.orbm", "out.tiff"}).exit_status, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.tiff"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace tolvex::test
