/*
 * Checks how a picture is classified from its bytes alone: small builders lay out the files by
 * hand, and ShapeOfPicture must report the form and the row length. Forms without a BMP header are
 * told largely by exact size, so the table spells sizes out as header, rows and trailer. Several
 * refused rows lie one byte or one field away from an accepted one.
 */
#include "modules/convert/logo_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex::test {
namespace {

// The size is the caller's and is not derived from the dimensions, so a table row can state a
// length that disagrees with them. Width and height go in low byte first: 640 becomes 80h, 02h.
std::vector<std::uint8_t> Logo(const char* signature, std::uint16_t width, std::uint16_t height,
                               std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  for (std::size_t i = 0; i < 4 && i < size; ++i) b[i] = static_cast<std::uint8_t>(signature[i]);
  if (size >= 8) {
    b[4] = static_cast<std::uint8_t>(width);
    b[5] = static_cast<std::uint8_t>(width >> 8);
    b[6] = static_cast<std::uint8_t>(height);
    b[7] = static_cast<std::uint8_t>(height >> 8);
  }
  return b;
}

std::vector<std::uint8_t> Cells(std::uint8_t columns, std::uint8_t rows, std::size_t extra = 0) {
  // Two count bytes, 15 bytes for each cell and 70 for the emblem: 17 x 6 cells give 2 + 1530 + 70
  // = 1602 bytes. A nonzero extra breaks that exact size.
  std::vector<std::uint8_t> b(2 + 15 * std::size_t{columns} * rows + 70 + extra, 0x11);
  b[0] = columns;
  b[1] = rows;
  return b;
}

// An 8-bit BMP with a 40-byte header and a 256-entry table whose first two
// bytes are `tag`, 20h; size_error is added to the stored file size, cut is
// taken off the end.
std::vector<std::uint8_t> TaggedBmp(std::uint8_t tag, std::uint16_t width, std::int16_t height,
                                    std::uint32_t size_error, std::size_t cut = 0) {
  // Rows are padded to four bytes and counted by the absolute height, so -4 gives as many bytes as
  // 4 and the top-down case differs in its height field alone.
  const std::size_t rows = std::size_t((width + 3) / 4 * 4) * (height < 0 ? -height : height);
  std::vector<std::uint8_t> b(54 + 1024 + rows - cut, 0x42);
  const auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = tag;
  b[1] = 0x20;
  // Taken from the vector after the cut, so a shortened picture still agrees with its size field;
  // 16 x 4 pixels need 64 bytes of rows and a cut of 5 leaves 59.
  put32(2, static_cast<std::uint32_t>(b.size()) + size_error);
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, width);
  put32(22, static_cast<std::uint32_t>(std::int32_t{height}));
  // One plane in the low word and 8 bits per pixel in the high word; the shift binds before the
  // or.
  put32(26, 1 | 8 << 16);
  // Zeros have to be stored here and at 46, or the 42h filler would be read as a compression
  // method and a colour count.
  put32(30, 0);
  put32(46, 0);
  return b;
}

TEST(LogoForm, ToldBySignatureAndExactSize) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PictureForm form;
    // At sixteen colours a row is half a byte per pixel rounded up to four: 20 pixels make 10
    // bytes, stored as 12. At 256 colours 13 pixels may take 16 bytes or 13.
    std::uint64_t row_bytes;
  } cases[] = {
      {"sixteen_20x3", Logo("ORBM", 20, 3, 8 + 12 * 3 + 52), PictureForm::kBitmap16, 12},
      {"sixteen_136x126_own_signature", Logo("QZBM", 136, 126, 8 + 68 * 126 + 52),
       PictureForm::kBitmap16, 68},
      {"sixteen_1x300", Logo("ORBM", 1, 300, 8 + 4 * 300 + 52), PictureForm::kBitmap16, 4},
      {"sixteen_2x400", Logo("ORBM", 2, 400, 8 + 4 * 400 + 52), PictureForm::kBitmap16, 4},
      {"wide_640x480", Logo("ORBM", 640, 480, 8 + 640 * 480 + 772), PictureForm::kBitmap256, 640},
      {"wide_13x2_padded_rows", Logo("abBM", 13, 2, 8 + 16 * 2 + 772), PictureForm::kBitmap256, 16},
      {"wide_13x2_unpadded_rows", Logo("ORBM", 13, 2, 8 + 13 * 2 + 772), PictureForm::kBitmap256,
       13},
      {"rows_shorter_than_width", Logo("ORBM", 13, 2, 8 + 12 * 2 + 772), PictureForm::kUnknown, 0},
      {"rows_longer_than_padding", Logo("ORBM", 13, 2, 8 + 17 * 2 + 772), PictureForm::kUnknown, 0},
      {"one_byte_more", Logo("ORBM", 20, 3, 8 + 12 * 3 + 52 + 1), PictureForm::kUnknown, 0},
      {"digit_in_signature", Logo("O1BM", 20, 3, 8 + 12 * 3 + 52), PictureForm::kUnknown, 0},
      {"zero_width", Logo("ORBM", 0, 3, 8 + 52), PictureForm::kUnknown, 0},
      {"sixteen_640x464_rows_alone", Logo("QZBM", 640, 464, 148488), PictureForm::kBitmap16, 320},
      {"sixteen_rows_alone_and_a_byte", Logo("QZBM", 20, 3, 8 + 12 * 3 + 1), PictureForm::kUnknown,
       0},
      {"cells_17x6", Cells(17, 6), PictureForm::kCells, 0},
      {"emblem_alone", std::vector<std::uint8_t>(70, 0x3C), PictureForm::kEmblemOnly, 0},
      {"tagged_bmp", TaggedBmp(0x20, 16, 4, 0), PictureForm::kTaggedBmp, 0},
      {"tagged_bmp_of_another_tag", TaggedBmp(0x7A, 16, 4, 0), PictureForm::kTaggedBmp, 0},
      {"tagged_bmp_size_field_one_off", TaggedBmp(0x20, 16, 4, 1), PictureForm::kUnknown, 0},
      {"tagged_bmp_rows_past_the_end", TaggedBmp(0x20, 16, 4, 0, 5), PictureForm::kUnknown, 0},
      {"tagged_bmp_top_down", TaggedBmp(0x20, 16, -4, 0), PictureForm::kUnknown, 0},
      {"cells_1x1", Cells(1, 1), PictureForm::kCells, 0},
      {"cells_with_a_byte_more", Cells(17, 6, 1), PictureForm::kUnknown, 0},
      {"cells_of_zero_rows", Cells(17, 0), PictureForm::kUnknown, 0},
      {"empty", {}, PictureForm::kUnknown, 0},
  };
  for (const auto& c : cases) {
    const PictureShape shape = ShapeOfPicture(c.bytes);
    EXPECT_EQ(shape.form, c.form) << c.name;
    EXPECT_EQ(shape.row_bytes, c.row_bytes) << c.name;
  }
  const PictureShape own = ShapeOfPicture(Logo("QZBM", 136, 126, 8 + 68 * 126 + 52));
  EXPECT_EQ(std::string(own.signature.begin(), own.signature.end()), "QZBM");
  EXPECT_EQ(own.width, 136u);
  EXPECT_EQ(own.height, 126u);
  // Width and height count cells here, not pixels: 17 x 9 cells of 8 x 14 pixels cover the 136 x
  // 126 picture above.
  const PictureShape cells = ShapeOfPicture(Cells(17, 9));
  EXPECT_EQ(cells.width, 17u);
  EXPECT_EQ(cells.height, 9u);
}

}  // namespace
}  // namespace tolvex::test
