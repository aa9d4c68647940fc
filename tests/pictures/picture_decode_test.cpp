// Every kind of picture file a user brings, made by ImageMagick (or, where it
// writes no such file, derived from one it made), decodes to the pixels
// ImageMagick itself reads from the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "pictures/decode_picture.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Must agree with the -size given to ImageMagick below. The odd width makes BMP rows need padding:
// 37 pixels of 24 bits are 111 bytes, stored as 112.
constexpr std::uint32_t kWidth = 37, kHeight = 23;

// ASSERT_EQ needs a void function, and its failure returns from this helper alone, not from the
// caller.
void Convert(const ScratchDir& dir, const std::vector<std::string>& args) {
  const ToolRun made = RunTool("/usr/bin/convert", args, {.cwd = dir.path});
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

// ImageMagick's reading of a file, laid on black, as 8-bit red, green, blue.
Bytes PixelsByImageMagick(const ScratchDir& dir, const std::string& file) {
  // The RGB: format has no header, just three bytes per pixel, so the file holds 37 * 23 * 3 =
  // 2553 bytes.
  Convert(dir, {file, "-background", "black", "-flatten", "-depth", "8", "RGB:pixels.rgb"});
  return ReadFileBytes(dir / "pixels.rgb");
}

// Gives the layout of pixels.rgb, so that the two readings can be compared byte by byte.
Bytes Flat(const Picture& p) {
  Bytes out;
  for (const Rgb& c : p.pixels) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// The BMP with its rows stored top row first (a negative height).
Bytes TopDown(const Bytes& bmp) {
  const std::uint32_t offset = LoadLe32(bmp, 10);
  const auto height = static_cast<std::int32_t>(LoadLe32(bmp, 22));
  // The stride comes from the file size, which holds only for uncompressed rows that reach the end
  // of the file and a height above zero: 2576 / 23 = 112 for 24 bits.
  const std::size_t stride = (bmp.size() - offset) / static_cast<std::size_t>(height);
  Bytes out = bmp;
  for (std::int32_t y = 0; y < height; ++y)
    std::copy_n(bmp.begin() + static_cast<std::ptrdiff_t>(offset + y * stride), stride,
                out.begin() + static_cast<std::ptrdiff_t>(offset + (height - 1 - y) * stride));
  // Stored as two's complement: -23 becomes FFFFFFE9h.
  StoreLe32(out, 22, static_cast<std::uint32_t>(-height));
  return out;
}

// A 4-bit BMP's rows as RLE4: runs of a repeated pair where there are
// some, the rest in absolute stretches.
Bytes RunLength4(const Bytes& bmp) {
  const std::uint32_t offset = LoadLe32(bmp, 10);
  const std::uint32_t width = LoadLe32(bmp, 18), height = LoadLe32(bmp, 22);
  // Rows are padded to 4 bytes: (37 * 4 + 31) / 32 * 4 = 20.
  const std::size_t stride = (width * 4 + 31) / 32 * 4;
  Bytes out(bmp.begin(), bmp.begin() + offset);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t x = 0; x < width; ++x) {
      // The high half of a byte is the left pixel of its pair.
      const std::uint8_t b = bmp[offset + y * stride + x / 2];
      px.push_back(x % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    std::size_t x = 0;
    while (x < px.size()) {
      std::size_t run = 1;
      while (x + run < px.size() && run < 255 && px[x + run] == px[x]) ++run;
      // An absolute stretch needs at least 3 pixels, because the counts 0, 1 and 2 after a zero
      // byte mean end of row, end of picture and a move. One or two pixels left over therefore go
      // out as runs, even runs of 1.
      if (run >= 3 || px.size() - x < 3) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(static_cast<std::uint8_t>(px[x] << 4 | px[x]));
        x += run;
        continue;
      }
      // At least 3 pixels are left here. The stretch does not stop at a run inside it, so in a row
      // of 37 it takes all that remains.
      const std::size_t n = std::min<std::size_t>(px.size() - x, 40);
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(n));
      std::size_t bytes = 0;
      // With an odd count the last low half is filled with 0; 37 pixels give 19 bytes.
      for (std::size_t i = 0; i < n; i += 2, ++bytes)
        out.push_back(static_cast<std::uint8_t>(px[x + i] << 4 | (i + 1 < n ? px[x + i + 1] : 0)));
      // Absolute data must fill whole 16-bit words, so 19 bytes become 20; without the pad the
      // reader would take the next code from the wrong place.
      if (bytes % 2) out.push_back(0);
      x += n;
    }
    out.push_back(0);
    out.push_back(0);  // end of row
  }
  out.push_back(0);
  out.push_back(1);  // end of picture
  // The copied header still describes the uncompressed file, so its file size, compression method
  // and data size are set once the length is known.
  StoreLe32(out, 2, static_cast<std::uint32_t>(out.size()));
  StoreLe32(out, 30, 2);
  StoreLe32(out, 34, static_cast<std::uint32_t>(out.size() - offset));
  return out;
}

struct Kind {
  const char* name;
  std::vector<std::string> convert;  // from src.png to the file named last
  // Rewrites the converted file before either decoder reads it; null leaves it as made.
  Bytes (*derive)(const Bytes&) = nullptr;
  bool palette = false;  // the decode keeps the file's palette indices
};

TEST(PictureDecode, EveryKindGivesThePixelsImageMagickReads) {
  const Kind kinds[] = {
      {"png_truecolour", {"src.png", "PNG24:k.png"}},
      {"png_palette", {"src.png", "-colors", "16", "PNG8:k.png"}},
      {"png_with_alpha",
       {"src.png", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
        "PNG32:k.png"}},
      {"jpeg", {"src.png", "-quality", "92", "k.jpg"}},
      {"gif", {"src.png", "k.gif"}, nullptr, true},
      {"gif_interlaced", {"src.png", "-interlace", "GIF", "k.gif"}, nullptr, true},
      {"gif_first_of_two_frames",
       {"src.png", "(", "src.png", "-negate", ")", "-loop", "0", "k.gif"},
       nullptr,
       true},
      {"bmp_1_bit",
       {"src.png", "-colors", "2", "-type", "Palette", "-compress", "None", "BMP3:k.bmp"},
       nullptr,
       true},
      {"bmp_4_bits",
       {"src.png", "-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:k.bmp"},
       nullptr,
       true},
      {"bmp_4_bits_rle4",
       {"src.png", "-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:k.bmp"},
       RunLength4,
       true},
      {"bmp_8_bits",
       {"src.png", "-colors", "200", "-type", "Palette", "-compress", "None", "BMP3:k.bmp"},
       nullptr,
       true},
      {"bmp_8_bits_rle8",
       {"src.png", "-colors", "16", "-compress", "RLE", "BMP3:k.bmp"},
       nullptr,
       true},
      {"bmp_16_bits_565", {"src.png", "-define", "bmp:subtype=RGB565", "BMP:k.bmp"}},
      {"bmp_24_bits", {"src.png", "-type", "TrueColor", "BMP3:k.bmp"}},
      {"bmp_24_bits_top_down", {"src.png", "-type", "TrueColor", "BMP3:k.bmp"}, TopDown},
      {"bmp_32_bits_bit_fields",
       {"src.png", "-alpha", "on", "-define", "bmp:format=bmp4", "BMP:k.bmp"}},
      {"bmp_old_12_byte_header", {"src.png", "-colors", "16", "BMP2:k.bmp"}, nullptr, true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ScratchDir dir;
    // The gradient runs from top to bottom and the rectangle stands at the left, so flipped or
    // mirrored rows would change the pixels.
    Convert(dir,
            {"-size", "37x23", "gradient:red-blue", "-fill", "yellow", "-draw", "circle 18,11 18,3",
             "-fill", "#1a7f22", "-draw", "rectangle 2,2 9,20", "src.png"});
    Convert(dir, kind.convert);
    // Drops the format prefix: "BMP3:k.bmp" gives k.bmp. Without a colon, find returns npos, and
    // adding 1 wraps to 0, which keeps the whole name.
    const std::string file = kind.convert.back().substr(kind.convert.back().find(':') + 1);
    if (kind.derive != nullptr) WriteFileBytes(dir / file, kind.derive(ReadFileBytes(dir / file)));
    // "[0]" picks the first frame of a GIF; otherwise -flatten would merge both frames of the
    // two-frame case.
    const Bytes wanted =
        PixelsByImageMagick(dir, file + (kind.convert.back().ends_with(".gif") ? "[0]" : ""));

    const PictureRead read = DecodePicture(ReadFileBytes(dir / file));
    ASSERT_TRUE(read.status) << read.status.reason;
    EXPECT_EQ(read.picture.width, kWidth);
    EXPECT_EQ(read.picture.height, kHeight);
    const Bytes got = Flat(read.picture);
    ASSERT_EQ(got.size(), wanted.size());
    // Both read JPEG through the same library; other files give exact bytes.
    const int slack = kind.convert.back().ends_with(".jpg") ? 2 : 0;
    // A colour laid on black, or widened from 5 or 6 bits, is rounded one
    // way or the other.
    const std::string name = kind.name;
    const int alpha_slack = name == "png_with_alpha" || name == "bmp_16_bits_565" ? 1 : 0;
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(got[i] - wanted[i]));
    // The largest single difference decides, and the allowances do not add up: 2 for JPEG, 1 for
    // the two rounded kinds, 0 for the rest.
    EXPECT_LE(worst, std::max(slack, alpha_slack));
    // Indices must be there exactly when the kind says so; png_palette expects none although its
    // file has a palette. Where they exist, each must lead to the colour of its pixel.
    EXPECT_EQ(!read.picture.indices.empty(), kind.palette);
    for (std::size_t i = 0; i < read.picture.indices.size(); ++i)
      ASSERT_EQ(read.picture.palette[read.picture.indices[i]], read.picture.pixels[i]);
  }
}

struct Broken {
  const char* name;
  Bytes bytes;
  const char* reason;  // a part of the reason given
};

// Builds a BMP that is zero but for its signature and the given fields. Each field is written as 4
// bytes, so the depth at 28 also covers 30 and 31; a compression method at 30 must come after it
// in the list or be partly cleared.
Bytes Le(std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields, std::size_t size) {
  Bytes b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  for (const auto& [at, v] : fields) StoreLe32(b, at, v);
  return b;
}

TEST(PictureDecode, FilesThatAreNoPictureGiveTheDecodersReason) {
  const Bytes png_signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const Bytes jpeg_start = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
  const Bytes gif_start = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
  // The 4 x 4 BMPs would fit in 200 bytes (at 24 bits, 54 + 4 * 12 = 102), so the field named by
  // the case is what must be refused, not a short file.
  const Broken cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}, "no picture of a kind known"},
      {"png_cut_short", png_signature, "PNG"},
      {"jpeg_cut_short", jpeg_start, "JPEG"},
      {"gif_cut_short", gif_start, "GIF"},
      {"bmp_header_only", {'B', 'M', 0, 0}, "shorter than its headers"},
      // 60,000 x 60,000 pixels claimed by a file of 200 bytes.
      {"bmp_claiming_too_many_pixels",
       Le({{10, 54}, {14, 40}, {18, 60000}, {22, 60000}, {28, 24}}, 200), "megapixels"},
      {"bmp_of_no_depth_known", Le({{10, 54}, {14, 40}, {18, 4}, {22, 4}, {28, 7}}, 200),
       "bits per pixel"},
      {"bmp_of_jpeg_rows", Le({{10, 54}, {14, 40}, {18, 4}, {22, 4}, {28, 24}, {30, 4}}, 200),
       "method 4"},
      {"bmp_pixels_past_end", Le({{10, 5000}, {14, 40}, {18, 4}, {22, 4}, {28, 24}}, 200),
       "past the end"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = DecodePicture(c.bytes);
    EXPECT_FALSE(read.status);
    EXPECT_NE(read.status.reason.find(c.reason), std::string::npos) << read.status.reason;
  }
}

// The CRC that PNG chunks carry: low bit first, started from all ones and inverted at the end.
// Empty input gives 0.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// PNG numbers are stored high byte first: 9000 (2328h) becomes 00 00 23 28. The caller must leave
// 4 bytes from at.
void StoreBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(PictureDecode, APngClaimingTooManyPixelsIsRefusedBeforeDecoding) {
  ScratchDir dir;
  Convert(dir, {"-size", "9x8", "xc:red", "PNG24:small.png"});
  // The header chunk (at 8: length, "IHDR", width, height, ...) claims
  // 9000 x 8000 pixels, its CRC made right.
  Bytes png = ReadFileBytes(dir / "small.png");
  StoreBe32(png, 16, 9000);
  StoreBe32(png, 20, 8000);
  // The CRC covers the chunk's type and its 13 data bytes, 17 from offset 12, and stands right
  // behind them at 29. It must be computed after both sizes are stored, or the file could be
  // refused for a bad CRC instead.
  StoreBe32(png, 29, Crc32(std::span(png).subspan(12, 17)));
  const PictureRead read = DecodePicture(png);
  EXPECT_FALSE(read.status);
  // The reason must name the claimed size, so a complaint about missing pixel data would not pass.
  EXPECT_NE(read.status.reason.find("9000 x 8000"), std::string::npos) << read.status.reason;
}

}  // namespace
}  // namespace tolvex::test
