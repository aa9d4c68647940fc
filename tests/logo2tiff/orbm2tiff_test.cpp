/*
 * Runs the orbm2tiff program as a child process on logo files built byte by byte and checks its
 * exit status, its messages, the files it leaves and the TIFF it writes. The builders keep the
 * indices and palettes they put into a file, and the tests compare these with what ReadTiff gets
 * back through libtiff. The inputs cover 256-colour and planar 16-colour logos, rows without a
 * palette, text cells, a bare emblem and a BMP with a changed tag. The form has to be recognised
 * from the contents and the exact file size, so many sizes here are chosen to lie on or just
 * beside a boundary. Each test works in a scratch directory of its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/logo2tiff/tiff_readback.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 256-colour logo before it is turned into bytes. The pixels are written out without padding, so
// the width must be a multiple of 8 for the file to have the row length the format expects.
struct LogoFile {
  std::uint16_t width = 0, height = 0;
  Bytes pixels;   // width x height
  Bytes palette;  // 768 six-bit components, red, green, blue
};

// Neighbouring pixels differ by 7 across and 13 down, modulo 256, so a picture shifted by a column
// or a row does not compare equal. Palette values stay within the six-bit range 0 to 63.
LogoFile PatternLogo(std::uint16_t width, std::uint16_t height) {
  LogoFile logo{width, height, {}, {}};
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      logo.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
  for (std::size_t i = 0; i < 768; ++i)
    logo.palette.push_back(static_cast<std::uint8_t>(i * 5 % 64));
  // The formula alone would give 600 * 5 % 64 = 56 here. The largest six-bit value is wanted for
  // the full-scale check in the size test.
  logo.palette[3 * 200] = 63;  // red of entry 200 at full scale
  return logo;
}

// Width and height are stored low byte first. The result is width * height + 780 bytes long: 8 for
// the header, 4 for the tag and 768 for the palette. The sizes are not checked against the pixels,
// which the tests with relabelled headers rely on.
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

// Fixes argv[0], so the program's texts can be compared whatever path the build gives the binary.
// The exit status is left to the caller, since many tests expect a failure.
ToolRun Orbm2tiff(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunTool(ORBM2TIFF_BINARY, args, {.cwd = dir.path, .argv0 = "orbm2tiff"});
}

// The expected strip count and the byte count expected of every strip, the last one included, even
// where fewer than 64 rows remain for it.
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
  // Success must be silent on both streams.
  EXPECT_EQ(run.out + run.err, "");
  // The exact listing also shows that no temporary file stays behind.
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm", "out.tiff"}));

  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_TRUE(tiff.opened);
  EXPECT_EQ(tiff.width, c.width);
  EXPECT_EQ(tiff.height, c.height);
  EXPECT_EQ(tiff.bits, 8);
  EXPECT_EQ(tiff.samples, 1);
  EXPECT_EQ(tiff.photometric, 3);  // palette colour
  // In TIFF's numbering, compression 1 means none, planar configuration 1 means samples stored
  // together, and resolution unit 2 is the inch, so the picture claims 300 dots per inch.
  EXPECT_EQ(tiff.compression, 1);
  EXPECT_EQ(tiff.planar, 1);
  EXPECT_EQ(tiff.resolution_unit, 2);
  EXPECT_FLOAT_EQ(tiff.x_resolution, 300.0f);
  EXPECT_FLOAT_EQ(tiff.y_resolution, 300.0f);
  // The tag stays at 64 even for the picture with only 3 rows.
  EXPECT_EQ(tiff.rows_per_strip, 64u);
  EXPECT_EQ(tiff.strip_bytes, std::vector<std::uint64_t>(c.strips, c.strip_bytes));
  EXPECT_EQ(tiff.pixels, logo.pixels);
  ASSERT_EQ(tiff.red.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    // The logo interleaves red, green and blue, while the TIFF keeps one array per component. A
    // six-bit value moves to the top of the 16-bit one: 42 << 10 = 43008.
    ASSERT_EQ(tiff.red[i], logo.palette[3 * i] << 10) << i;
    ASSERT_EQ(tiff.green[i], logo.palette[3 * i + 1] << 10) << i;
    ASSERT_EQ(tiff.blue[i], logo.palette[3 * i + 2] << 10) << i;
  }
  // 63 << 10 is 64512, not 65535: the low bits stay zero instead of being filled up.
  EXPECT_EQ(tiff.red[200], 64512);
}

// 480 rows are 7 * 64 + 32, hence 8 strips of 640 * 64 = 40960 bytes. 126 rows are 64 + 62, hence
// 2. A picture lower than 64 rows has a single strip of just its own size, 8 * 3 = 24 bytes.
INSTANTIATE_TEST_SUITE_P(Logos, Orbm2tiffSizeTest,
                         ::testing::Values(SizeCase{640, 480, 8, 40960},
                                           SizeCase{136, 126, 2, 136 * 64},
                                           SizeCase{8, 3, 1, 8 * 3}));

// A 16-colour logo: four bit planes per row, the palette block in blue,
// green, red order.
Bytes Planar16(const char* signature, std::uint16_t width, std::uint16_t height,
               std::vector<std::uint8_t>& indices, Bytes& bgr) {
  // Bytes that one plane takes in one row, rounded up: 17 for a width of 136, 2 for 13. The four
  // planes of a row follow each other before the next row starts.
  const std::size_t plane = (width + 7) / 8;
  Bytes b(signature, signature + 4);
  b.insert(b.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  indices.clear();
  for (std::size_t y = 0; y < height; ++y) {
    Bytes row(4 * plane, 0);
    for (std::size_t x = 0; x < width; ++x) {
      const auto index = static_cast<std::uint8_t>((x * 5 + y * 3) % 16);
      indices.push_back(index);
      // Bit p of the index goes to plane p, with the leftmost pixel in the highest bit. At width
      // 13, pixel 10,1 has index 53 % 16 = 5, bits 0 and 2, so mask 0x20 is set in row[1] and
      // row[5].
      for (std::size_t p = 0; p < 4; ++p)
        if (index & (1 << p)) row[p * plane + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  bgr.clear();
  // 11 and 64 have no common factor, so all 48 values differ and any swap of components or entries
  // shows.
  for (std::size_t i = 0; i < 48; ++i) bgr.push_back(static_cast<std::uint8_t>((i * 11 + 3) % 64));
  b.insert(b.end(), bgr.begin(), bgr.end());
  return b;
}

// Width and height. A 1 x 300 logo has 8 + 4 * 300 + 52 = 1260 bytes, more than the 1080 that 256
// colours would need with unpadded rows, and 2 x 400 has 1660 against 1580. Only a check for the
// exact size with padded rows tells the forms apart.
class Orbm2tiff16Test : public ::testing::TestWithParam<std::pair<std::uint16_t, std::uint16_t>> {};

TEST_P(Orbm2tiff16Test, PlanarLogoBecomesA4BitPaletteTiff) {
  const auto [width, height] = GetParam();
  ScratchDir dir;
  std::vector<std::uint8_t> indices;
  Bytes bgr;
  WriteFileBytes(dir / "in.orbm", Planar16("QZBM", width, height, indices, bgr));
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", "out.tiff"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_TRUE(tiff.opened);
  EXPECT_EQ(tiff.width, width);
  EXPECT_EQ(tiff.height, height);
  EXPECT_EQ(tiff.bits, 4);
  EXPECT_EQ(tiff.photometric, 3);
  // ReadTiff delivers one index per pixel although the file packs two into a byte, so the list
  // from Planar16 compares directly.
  EXPECT_EQ(tiff.pixels, indices);
  ASSERT_EQ(tiff.red.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    // The palette block runs blue, green, red. Entry 0 holds 3, 14, 25, so its red must be 25 <<
    // 10 = 25600.
    EXPECT_EQ(tiff.red[i], bgr[3 * i + 2] << 10) << i;
    EXPECT_EQ(tiff.green[i], bgr[3 * i + 1] << 10) << i;
    EXPECT_EQ(tiff.blue[i], bgr[3 * i] << 10) << i;
  }
  // A second reader besides ReadTiff: the tool has to report 4 bits and print no warning.
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"out.tiff"}, {.cwd = dir.path});
  EXPECT_NE(info.out.find("Bits/Sample: 4"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, "");
}

// 1 x 300 and 2 x 400 also pass a loose 256-colour size check.
INSTANTIATE_TEST_SUITE_P(Logos, Orbm2tiff16Test,
                         ::testing::Values(std::pair{136, 126}, std::pair{20, 3}, std::pair{1, 300},
                                           std::pair{2, 400}, std::pair{13, 65}));

TEST(Orbm2tiffPaddedRowsTest, WidthsNotAMultipleOf8KeepTheirRows) {
  ScratchDir dir;
  constexpr std::uint16_t kWidth = 13, kHeight = 70;
  // The 70 rows also cross the strip boundary at row 64.
  LogoFile logo = PatternLogo(16, kHeight);  // rows of 16 bytes
  Bytes b = LogoBytes(logo);
  // Relabels the width from 16 to 13 and leaves the data alone, so the last 3 bytes of each row
  // become padding. The high byte is already 0. The padding holds pattern values, not zeros, so
  // that pixels taken from it are noticed.
  b[4] = kWidth;
  WriteFileBytes(dir / "in.orbm", b);
  ASSERT_EQ(Orbm2tiff(dir, {"in.orbm", "out.tiff"}).exit_status, 0);
  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_EQ(tiff.width, kWidth);
  ASSERT_EQ(tiff.pixels.size(), std::size_t{kWidth} * kHeight);
  // The TIFF's rows are 13 apart, the logo's 16. If the padding were not skipped, pixel 0,1 would
  // come from byte 13 with the value 91 instead of from byte 16 with the value 13.
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(tiff.pixels[y * kWidth + x], logo.pixels[y * 16 + x]) << x << "," << y;
}

// The file holds the two counts, then all attributes, then all glyphs, then the emblem. Each cell
// becomes 8 x 14 pixels, so 3 x 2 cells give 24 x 28.
TEST(Orbm2tiffCellsTest, TextCellLogoBecomesItsPicture) {
  ScratchDir dir;
  constexpr std::size_t kColumns = 3, kRows = 2, kCells = kColumns * kRows;
  Bytes b = {kColumns, kRows};
  for (std::size_t i = 0; i < kCells; ++i)
    b.push_back(static_cast<std::uint8_t>((i + 9) | (i % 8) << 4));  // fg 9.., bg 0..5
  // 14 bytes per cell, one for each pixel row, with values that change from row to row and from
  // cell to cell.
  for (std::size_t i = 0; i < 14 * kCells; ++i) b.push_back(static_cast<std::uint8_t>(i * 37 + 5));
  for (std::size_t i = 0; i < 70; ++i) b.push_back(0xEE);  // the emblem is not drawn
  WriteFileBytes(dir / "in.bin", b);
  const ToolRun run = Orbm2tiff(dir, {"in.bin", "out.tiff"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_EQ(tiff.width, 24u);
  ASSERT_EQ(tiff.height, 28u);
  EXPECT_EQ(tiff.bits, 4);
  ASSERT_EQ(tiff.pixels.size(), 24u * 28);
  for (std::size_t y = 0; y < 28; ++y) {
    for (std::size_t x = 0; x < 24; ++x) {
      // Pixel 17,20 lies in cell 1 * 3 + 2 = 5. Its glyph byte is number 2 + 6 + 70 + 6 = 84 of
      // the file, and the pixel is bit 0x80 >> 1 of it.
      const std::size_t cell = (y / 14) * kColumns + x / 8;
      const std::uint8_t glyph = b[2 + kCells + 14 * cell + y % 14];
      const bool set = glyph & (0x80 >> (x % 8));
      const std::uint8_t attribute = b[2 + cell];
      // A set bit shows the low half of the attribute, a clear bit the high half. Cell 5 has the
      // attribute 0x5E: colour 14 on colour 5.
      ASSERT_EQ(tiff.pixels[y * 24 + x], set ? attribute & 15 : attribute >> 4) << x << "," << y;
    }
  }
  // The standard text-mode colours: 1 blue, 6 brown, 9 light blue, 15 white.
  ASSERT_EQ(tiff.red.size(), 16u);
  // Here the 8-bit value is repeated in both bytes, 0xAA as 0xAAAA, unlike the six-bit palettes,
  // which are shifted left by 10.
  EXPECT_EQ((std::vector<std::uint16_t>{tiff.red[1], tiff.green[1], tiff.blue[1]}),
            (std::vector<std::uint16_t>{0, 0, 0xAAAA}));
  EXPECT_EQ((std::vector<std::uint16_t>{tiff.red[6], tiff.green[6], tiff.blue[6]}),
            (std::vector<std::uint16_t>{0xAAAA, 0x5555, 0}));
  EXPECT_EQ((std::vector<std::uint16_t>{tiff.red[9], tiff.green[9], tiff.blue[9]}),
            (std::vector<std::uint16_t>{0x5555, 0x5555, 0xFFFF}));
  EXPECT_EQ((std::vector<std::uint16_t>{tiff.red[15], tiff.green[15], tiff.blue[15]}),
            (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
}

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
  // The colour map has 3 * 256 = 768 entries, which an 8-bit palette picture requires.
  EXPECT_NE(dump.out.find("Colormap (320) SHORT (3) 768<"), std::string::npos) << dump.out;
  EXPECT_EQ(info.err + dump.err, "");
}

// Started with its standard streams closed (a cron job), the converter still
// writes a TIFF that libtiff's own tools read without complaint.
TEST(Orbm2tiffToolsTest, ClosedStandardStreams) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", LogoBytes(PatternLogo(136, 126)));
  // With descriptors 0 to 2 closed, the next files opened get these numbers. Anything then written
  // to standard output or standard error could land in the TIFF itself.
  const ToolRun run = RunTool(ORBM2TIFF_BINARY, {"in.orbm", "out.tiff"},
                              {.cwd = dir.path, .closed_streams = {0, 1, 2}});
  ASSERT_EQ(run.exit_status, 0);
  // With -D tiffinfo reads the image data too, not just the directory, so damaged strips would be
  // reported.
  const ToolRun info = RunTool("/usr/bin/tiffinfo", {"-D", "out.tiff"}, {.cwd = dir.path});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"in.orbm", "out.tiff"}));
}

// The TIFF is on disk before it has its name, and the name after.
TEST(Orbm2tiffToolsTest, TheTiffIsSyncedBeforeAndAfterItsRename) {
  // The log lives in a directory of its own, apart from the one the converter writes to.
  ScratchDir dir, logs;
  WriteFileBytes(dir / "in.orbm", LogoBytes(PatternLogo(16, 8)));
  const std::string log = (logs / "calls.log").string();
  // The preloaded library writes the calls it intercepts to the log. AddressSanitizer by default
  // refuses to start when another library is loaded before its runtime, so that check is turned
  // off for instrumented builds.
  const ToolRun run = RunTool(ORBM2TIFF_BINARY, {"in.orbm", "out.tiff"},
                              {.cwd = dir.path,
                               .env = {{"LD_PRELOAD", TOLVEX_FAULT_SHIM},
                                       {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                       {"TOLVEX_SHIM_LOG", log}}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::ifstream in(log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  // The order is the point. If the rename came before the first fsync, a crash could leave
  // out.tiff with incomplete contents; without the fsync of the directory, the new name itself
  // could be lost.
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync file", "rename out.tiff", "fsync dir"}));
}

// A wrong number of arguments gives status 5 and the usage on standard output, which sets it apart
// from failed conversions with status 1 and a message on standard error.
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

// The whole text is compared, so a new version number has to be changed here and in the test
// below.
TEST(Orbm2tiffUsageTest, VersionNamesTheLicence) {
  ScratchDir dir;
  const ToolRun run = Orbm2tiff(dir, {"--version"});
  EXPECT_EQ(run.out,
            "orbm2tiff 2.15\n"
            "License: MIT\n"
            "This is free software: you are free to change and redistribute it. "
            "There is NO WARRANTY.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ListDirectory(dir.path).empty());
}

TEST(Orbm2tiffUsageTest, HelpAndVersionAreNoUsageErrors) {
  struct InfoCase {
    std::string flag;
    std::string first_line;
  };
  const InfoCase cases[] = {
      {"--help", "Usage: orbm2tiff in.orbm out.tiff\n"},
      {"--version", "orbm2tiff 2.15\n"},
  };
  for (const InfoCase& c : cases) {
    ScratchDir dir;
    const ToolRun run = Orbm2tiff(dir, {c.flag});
    EXPECT_EQ(run.exit_status, 0) << c.flag;
    // rfind with position 0 matches only at the start, so more text may follow the first line.
    EXPECT_EQ(run.out.rfind(c.first_line, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "") << c.flag;
    EXPECT_TRUE(ListDirectory(dir.path).empty()) << c.flag;
  }
}

// One failing run. The message part need only occur somewhere in standard error, so the wording
// around it may change.
struct FailureCase {
  const char* name;
  Bytes input;  // empty: no input file at all
  std::string output;
  std::string message_part;
};

// Prints the case's name in gtest's messages instead of the raw bytes of its fields.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Orbm2tiffFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Orbm2tiffFailureTest, ReportsOnStandardErrorAndLeavesNoTiff) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  if (!c.input.empty()) WriteFileBytes(dir / "in.orbm", c.input);
  // Taken before the run and compared after it, so a half-written TIFF or a forgotten temporary
  // file fails the test whatever its name.
  const std::vector<std::string> before = ListDirectory(dir.path);
  const ToolRun run = Orbm2tiff(dir, {"in.orbm", c.output});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
  EXPECT_EQ(ListDirectory(dir.path), before);
}

// An 8 x 2 logo relabelled; `drop` bytes cut off its end (negative: added).
Bytes WithSize(std::uint16_t width, std::uint16_t height, std::ptrdiff_t drop = 0) {
  // The unchanged logo has 16 + 780 = 796 bytes. Only the header is rewritten, so the claimed size
  // and the real length can disagree.
  LogoFile logo = PatternLogo(8, 2);
  Bytes b = LogoBytes(logo);
  b[4] = static_cast<std::uint8_t>(width);
  b[5] = static_cast<std::uint8_t>(width >> 8);
  b[6] = static_cast<std::uint8_t>(height);
  b[7] = static_cast<std::uint8_t>(height >> 8);
  // Computed with signed numbers because drop may be negative: 1 leaves 795 bytes, -1 gives 797,
  // with a zero byte added.
  b.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b.size()) - drop));
  return b;
}

// The sizes in the messages come from rows padded to 8 pixels. 640 x 480 needs 307200 + 780 bytes;
// 8 x 2 needs 796, or 8 + 8 + 52 = 68 with 16 colours; 1 x 300 needs 8 * 300 + 780 = 3180 or 1260.
// The drop of -465 in that case makes 796 + 465 = 1261 bytes, one too many. The stored width is
// read as a signed 16-bit number, so 0x8000 is reported as -32768.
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
        FailureCase{"size_of_neither_form", WithSize(8, 2, 1), "out.tiff",
                    "8 x 2 logo needs 796 bytes with 256 colours or 68 bytes with 16 colours, "
                    "the file has 795"},
        FailureCase{"one_byte_more_than_256_colours", WithSize(8, 2, -1), "out.tiff",
                    "the file has 797"},
        // A loose check passes these 16-colour sizes plus a byte as 256 colours.
        FailureCase{"sixteen_1x300_and_a_byte", WithSize(1, 300, -(1260 - 796) - 1), "out.tiff",
                    "1 x 300 logo needs 3180 bytes with 256 colours or 1260 bytes"},
        FailureCase{"output_cannot_be_created", WithSize(8, 2), "no/such/dir/out.tiff",
                    "cannot be created"}),
    [](const auto& info) { return std::string(info.param.name); });

// A size of 0 x 0 makes the run fail, and the older out.tiff must survive it byte for byte rather
// than be truncated or removed.
TEST(Orbm2tiffFailureTest, FailureKeepsAnExistingTarget) {
  ScratchDir dir;
  WriteFileBytes(dir / "in.orbm", WithSize(0, 0));
  WriteFileBytes(dir / "out.tiff", {1, 2, 3});
  EXPECT_EQ(Orbm2tiff(dir, {"in.orbm", "out.tiff"}).exit_status, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.tiff"), (Bytes{1, 2, 3}));
}

// The standard 16 VGA colours, 8 bits a component: the colours a BIOS draws a
// 16-colour logo in when the logo has no palette block.
constexpr std::uint8_t kVgaColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

TEST(Orbm2tiffBarePaletteTest, SixteenColourRowsAloneShowInTheVgaColours) {
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{640, 464},
                                      std::pair<std::uint16_t, std::uint16_t>{21, 9}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ScratchDir dir;
    std::vector<std::uint8_t> indices;
    Bytes bgr;
    Bytes b = Planar16("QZBM", width, height, indices, bgr);
    // Cuts off the 4-byte tag and the 48 palette bytes. What Planar16 put into bgr no longer
    // matters, while indices still describes the rows.
    b.resize(b.size() - 52);  // the file ends right after its rows
    if (width == 640) {
      // 8 + 4 * 80 * 464 = 148488, which checks the builder itself before its file is used.
      ASSERT_EQ(b.size(), 148488u);
    }
    WriteFileBytes(dir / "in.orbm", b);
    const ToolRun run = Orbm2tiff(dir, {"in.orbm", "out.tiff"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const TiffPicture tiff = ReadTiff(dir / "out.tiff");
    ASSERT_TRUE(tiff.opened);
    EXPECT_EQ(tiff.width, width);
    EXPECT_EQ(tiff.height, height);
    EXPECT_EQ(tiff.bits, 4);
    EXPECT_EQ(tiff.pixels, indices);
    ASSERT_EQ(tiff.red.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
      // The high byte must be the full 8-bit value: 170 stays 170 and is not cut to 168, as a
      // six-bit palette would do.
      EXPECT_EQ(tiff.red[i] >> 8, kVgaColours[i][0]) << i;
      EXPECT_EQ(tiff.green[i] >> 8, kVgaColours[i][1]) << i;
      EXPECT_EQ(tiff.blue[i] >> 8, kVgaColours[i][2]) << i;
    }
    const ToolRun info = RunTool("/usr/bin/tiffinfo", {"out.tiff"}, {.cwd = dir.path});
    EXPECT_EQ(info.exit_status, 0);
    EXPECT_EQ(info.err, "");
  }
}

// A 256-colour BMP made by ImageMagick, its "BM" turned into a board's tag:
// the TIFF shows the colours ImageMagick reads from the untagged file.
TEST(Orbm2tiffTaggedBmpTest, ShowsThePictureImageMagickReads) {
  // The exclamation mark makes ImageMagick ignore the aspect ratio and produce exactly 43 x 7.
  // Neither width is a multiple of 4, so the BMP rows carry padding: 70 becomes 72 bytes, 43
  // becomes 44.
  for (const char* size : {"70x46", "43x7!"}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    const ToolOptions here{.cwd = dir.path};
    ASSERT_EQ(RunTool("/usr/bin/convert",
                      {"rose:", "-resize", size, "-colors", "200", "-type", "Palette", "-compress",
                       "None", "BMP3:pic.bmp"},
                      here)
                  .exit_status,
              0);
    ASSERT_EQ(
        RunTool("/usr/bin/convert", {"pic.bmp", "-depth", "8", "RGB:pic.rgb"}, here).exit_status,
        0);
    // The reference pixels are made while the file still begins with BM, which ImageMagick needs
    // to recognise it.
    const Bytes rgb = ReadFileBytes(dir / "pic.rgb");
    Bytes tagged = ReadFileBytes(dir / "pic.bmp");
    // Makes sure that ImageMagick really chose 8 bits per pixel, the case this test is about.
    ASSERT_EQ(tagged[28], 8);
    tagged[0] = 0x20;
    tagged[1] = 0x01;
    WriteFileBytes(dir / "logo.bin", tagged);
    const ToolRun run = Orbm2tiff(dir, {"logo.bin", "out.tiff"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const TiffPicture tiff = ReadTiff(dir / "out.tiff");
    ASSERT_TRUE(tiff.opened);
    EXPECT_EQ(tiff.bits, 8);
    ASSERT_EQ(tiff.pixels.size() * 3, rgb.size());
    for (std::size_t i = 0; i < tiff.pixels.size(); ++i) {
      const std::uint8_t index = tiff.pixels[i];
      // The colours must keep all 8 bits here, so they are compared without any rounding to six
      // bits.
      ASSERT_EQ(tiff.red[index] >> 8, rgb[3 * i]) << i;
      ASSERT_EQ(tiff.green[index] >> 8, rgb[3 * i + 1]) << i;
      ASSERT_EQ(tiff.blue[index] >> 8, rgb[3 * i + 2]) << i;
    }
    // A size field that does not match the file is not this form.
    tagged[2] ^= 1;
    // Flipping the lowest bit of the size field changes it by just one, so even the smallest
    // mismatch has to be refused.
    WriteFileBytes(dir / "logo.bin", tagged);
    EXPECT_EQ(Orbm2tiff(dir, {"logo.bin", "other.tiff"}).exit_status, 1);
  }
}

// 70 bytes without a header are five glyphs of 14 rows, drawn side by side as 40 x 14 pixels. Only
// the file's length identifies this form.
TEST(Orbm2tiffEmblemTest, TheEmblemAloneShowsItsFiveGlyphs) {
  ScratchDir dir;
  Bytes b;
  for (std::size_t i = 0; i < 70; ++i) b.push_back(static_cast<std::uint8_t>(i * 53 + 7));
  WriteFileBytes(dir / "emblem.bin", b);
  const ToolRun run = Orbm2tiff(dir, {"emblem.bin", "out.tiff"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const TiffPicture tiff = ReadTiff(dir / "out.tiff");
  ASSERT_EQ(tiff.width, 40u);
  ASSERT_EQ(tiff.height, 14u);
  EXPECT_EQ(tiff.bits, 4);
  ASSERT_EQ(tiff.pixels.size(), 40u * 14);
  for (std::size_t y = 0; y < 14; ++y)
    for (std::size_t x = 0; x < 40; ++x) {
      // Pixel 10,3 is in glyph 1, byte 14 + 3 = 17. That byte is 908 % 256 = 0x8C and has bit 0x20
      // clear, so the pixel must be 0. Set bits are drawn in colour 15.
      const bool ink = b[(x / 8) * 14 + y] & (0x80 >> (x % 8));
      ASSERT_EQ(tiff.pixels[y * 40 + x], ink ? 15 : 0) << x << "," << y;
    }
  EXPECT_EQ(tiff.red[15], 0xFFFF);
  EXPECT_EQ(tiff.red[0], 0);
}

}  // namespace
}  // namespace tolvex::test
