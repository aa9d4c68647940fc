// CRC-16, the header sum and the module header's byte layout.
#include <gtest/gtest.h>

#include <cstdio>

#include "lzh/crc16.h"
#include "lzh/header_io.h"
#include "lzh/module_header.h"
#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

// The plain bit-by-bit definition, to check the table-driven one against.
std::uint16_t BitwiseCrc(const Bytes& bytes) {
  // Works on the low bit first, starts at 0 and has no final inversion. For the single byte 0x01
  // the first step gives 0xA001, and seven more steps lead to 0xC0C1, the value in the table
  // below.
  unsigned crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Crc16, KnownValues) {
  struct Row {
    Bytes bytes;
    std::uint16_t crc;
  };
  // A zero byte leaves a zero accumulator at zero, so no bytes and one zero byte share the CRC 0.
  // The CRC alone cannot tell such inputs apart.
  const Row rows[] = {
      {{}, 0x0000},     {Ascii("123456789"), 0xBB3D}, {{0x00}, 0x0000},
      {{0x01}, 0xC0C1}, {Ascii("A"), 0x30C0},
  };
  for (const Row& row : rows) {
    // Both versions are held to the fixed values, so the bitwise one is itself checked before the
    // next test relies on it.
    EXPECT_EQ(Crc16Update(0, row.bytes), row.crc);
    EXPECT_EQ(BitwiseCrc(row.bytes), row.crc);
  }
}

TEST(Crc16, MatchesBitwiseDefinitionAtEveryLengthAndSplit) {
  // Past 64 bytes the multiplying form takes over on processors that have
  // it, with every tail of 16-byte blocks and single bytes.
  const Bytes data = RandomBytes(7, 600);
  for (std::size_t n = 0; n <= data.size(); ++n) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    const std::uint16_t whole = Crc16Update(0, part);
    ASSERT_EQ(whole, BitwiseCrc(part)) << "length " << n;
    ASSERT_EQ(Crc16UpdateByTables(0, part), whole) << "length " << n;
    // Folding in two pieces gives the same accumulator, whatever the first
    // leaves in it.
    for (const std::size_t cut : {n / 3, n / 7 * 5}) {
      const std::uint16_t first = Crc16Update(0, {part.data(), cut});
      EXPECT_EQ(Crc16Update(first, {part.data() + cut, n - cut}), whole) << n << " at " << cut;
    }
  }
  // Runs of one byte value, where a fault in the folding constants would
  // show as a pattern.
  for (const std::uint8_t value : {0x00, 0xFF, 0x80, 0x01}) {
    const Bytes run(4099, value);
    EXPECT_EQ(Crc16Update(0, run), BitwiseCrc(run)) << int{value};
  }
  Bytes flipped = data;
  flipped[33] ^= 0x10;
  EXPECT_NE(Crc16Update(0, flipped), Crc16Update(0, data));
}

// The bytes within each size, the id and the CRC differ from one another, so a field written in
// the wrong byte order cannot pass.
ModuleHeader SampleHeader(std::string name) {
  ModuleHeader h;
  h.packed_size = 0x01020304;
  h.unpacked_size = 0x0A0B0C0D;
  h.id_offset = 0;
  h.module_id = 0x4001;
  h.name = std::move(name);
  h.data_crc = 0xBEEF;
  return h;
}

TEST(ModuleHeaderBytes, LayoutOfATwelveCharacterName) {
  const Bytes bytes = EncodeModuleHeader(SampleHeader("ABCDEFGH.ROM"));
  // 37 header bytes plus the size and sum bytes, which H does not count.
  ASSERT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes[0], 37);  // H = 25 + 12
  EXPECT_EQ(bytes[1], HeaderSum({bytes.data() + 2, bytes.size() - 2}));
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 7), "-lh5-");
  const Bytes fixed(bytes.begin() + 7, bytes.begin() + 22);
  // Little-endian in order: packed size, unpacked size, id_offset, module_id, attribute, level and
  // the name length.
  EXPECT_EQ(fixed, (Bytes{0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x00, 0x00, 0x01, 0x40,
                          0x20, 0x01, 12}));
  EXPECT_EQ(std::string(bytes.begin() + 22, bytes.begin() + 34), "ABCDEFGH.ROM");
  EXPECT_EQ(bytes[34], 0xEF);  // data_crc at 22 + N
  EXPECT_EQ(bytes[35], 0xBE);
  EXPECT_EQ(bytes[36], 0x20);  // os_id
  EXPECT_EQ(bytes[37], 0x00);  // extension_size
  EXPECT_EQ(bytes[38], 0x00);
}

// 230 is the longest name that fits, since 25 + 230 = 255 fills the one-byte header size; the
// empty name is the other end of the range.
TEST(ModuleHeaderBytes, DecodeGivesBackWhatWasEncoded) {
  for (const std::string& name :
       std::vector<std::string>{"", "a", "ABCDEFGH.ROM", std::string(230, 'n')}) {
    const Bytes bytes = EncodeModuleHeader(SampleHeader(name));
    const std::optional<ModuleHeader> h = DecodeModuleHeader(bytes);
    ASSERT_TRUE(h.has_value()) << name.size();
    EXPECT_EQ(h->header_size, 25 + name.size());
    EXPECT_EQ(h->header_sum, bytes[1]);
    EXPECT_EQ(h->packed_size, 0x01020304u);
    EXPECT_EQ(h->unpacked_size, 0x0A0B0C0Du);
    EXPECT_EQ(h->module_id, 0x4001);
    EXPECT_EQ(h->id_offset, 0);
    EXPECT_EQ(h->attribute, 0x20);
    EXPECT_EQ(h->level, 0x01);
    EXPECT_EQ(h->name, name);
    EXPECT_EQ(h->data_crc, 0xBEEF);
    EXPECT_EQ(h->os_id, 0x20);
    EXPECT_EQ(h->extension_size, 0);
  }
}

// The name is cut from 300 to 230 characters, and the length byte has to give the cut length, or a
// reader would look for the CRC in the wrong place. 257 is 255 plus the size and sum bytes.
TEST(ModuleHeaderBytes, NameLongerThanTheRecordIsShortened) {
  const Bytes bytes = EncodeModuleHeader(SampleHeader(std::string(300, 'n')));
  EXPECT_EQ(bytes.size(), 257u);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[21], 230);
}

TEST(ModuleHeaderBytes, MalformedHeadersAreRefused) {
  const Bytes good = EncodeModuleHeader(SampleHeader("NAME.BIN"));
  struct Row {
    const char* fault;
    Bytes bytes;
  };
  // Nine name bytes would need a header size of 34.
  Bytes name_longer_than_header = good;
  name_longer_than_header[21] = 9;  // H = 33 holds only 8 name bytes
  // Less than the 25 bytes the fixed fields take even with an empty name.
  Bytes tiny_header_size = good;
  tiny_header_size[0] = 10;
  const Row rows[] = {
      {"header_name_longer_than_header", name_longer_than_header},
      {"header_fields_past_bytes_read", Bytes(good.begin(), good.end() - 1)},
      {"header_size_below_fixed_part", tiny_header_size},
      {"header_of_fewer_bytes_than_fixed_part", Bytes(good.begin(), good.begin() + 12)},
      {"no_bytes", {}},
  };
  for (const Row& row : rows) EXPECT_FALSE(DecodeModuleHeader(row.bytes).has_value()) << row.fault;
}

HeaderStatus ReadFrom(const Bytes& bytes, ModuleHeader& header) {
  return ReadHeaderBytes(bytes, header);
}

TEST(ModuleHeaderReader, ChecksSumAndShape) {
  const Bytes good = EncodeModuleHeader(SampleHeader("NAME.BIN"));
  ModuleHeader header;
  EXPECT_EQ(ReadFrom(good, header), HeaderStatus::kModule);
  EXPECT_EQ(header.name, "NAME.BIN");
  // A zero in the size byte marks the end of the archive, and the bytes after it are not looked
  // at.
  EXPECT_EQ(ReadFrom({0x00, 0x55, 0x66}, header), HeaderStatus::kEnd);
  EXPECT_EQ(ReadFrom(Bytes(good.begin(), good.end() - 3), header), HeaderStatus::kShort);
  // No byte at all is a short read and not a proper end, which needs its zero byte.
  EXPECT_EQ(ReadFrom({}, header), HeaderStatus::kShort);
  // Any byte after the sum byte changed without a new sum.
  for (std::size_t i = 2; i < good.size(); ++i) {
    // At byte 21 the name length turns from 8 into 9, which no longer fits the header, yet the
    // result is still kSumError: the sum is checked before the shape.
    Bytes changed = good;
    changed[i] ^= 0x01;
    EXPECT_EQ(ReadFrom(changed, header), HeaderStatus::kSumError) << "byte " << i;
  }
  Bytes too_short = good;
  too_short[21] = 200;  // the name would run past the header
  // A renewed sum lets the header pass that first check, so the refusal comes from the name
  // length.
  too_short[1] = HeaderSum({too_short.data() + 2, too_short.size() - 2});
  EXPECT_EQ(ReadFrom(too_short, header), HeaderStatus::kMalformed);
}

}  // namespace
}  // namespace tolvex::test
