/*
 * Builds inputs and archives for the tests and decodes archives in memory. The generators are
 * deterministic, so a failing case repeats exactly. BitString collects single bits, ToBytes packs
 * them, and MakeArchive puts a header before the result and an end mark after it.
 * DecodeArchiveBytes takes the way back with its own long-lived codec, while the helpers that take
 * a CodecState leave its lifetime to the test.
 */
#include "tests/lzh/lzh_test_util.h"

#include <cstdio>

#include "lzh/codec_work.h"
#include "lzh/crc16.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"

namespace tolvex::test {

Bytes RandomBytes(std::uint32_t seed, std::size_t size) {
  Bytes out(size);
  // Seed 0 gives the state 1; a state of zero would stay zero through every shift and xor below.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

Bytes RepeatedByte(std::uint8_t value, std::size_t size) { return Bytes(size, value); }

// Random bytes choose the words: a byte of 17 picks word 17 % 15 = 2, "header ". The last word may
// run over the size and is cut by the final resize. For size 0 the loop is not entered, so the
// remainder by pick.size() never divides by zero.
Bytes TextLike(std::uint32_t seed, std::size_t size) {
  static const char* const kWords[] = {"the ",   "module ", "header ", "image ", "block ",
                                       "flash ", "of ",     "and ",    "a ",     "checksum ",
                                       "code\n", "boot ",   "rom ",    "0x1F ",  "table, "};
  const Bytes pick = RandomBytes(seed, size);
  Bytes out;
  out.reserve(size + 16);
  for (std::size_t i = 0; out.size() < size; ++i) {
    const std::string_view word = kWords[pick[i % pick.size()] % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(size);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Appends the low width bits of value, highest first: Put(5, 6) adds 00110. Bits above the width
// are dropped, and the width may be at most 32.
BitString& BitString::Put(unsigned width, std::uint32_t value) {
  for (int i = static_cast<int>(width) - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  return *this;
}

// Characters other than 0 and 1 are skipped, so spaces can separate fields: "0001 001" adds seven
// bits.
BitString& BitString::Put(std::string_view pattern) {
  for (char c : pattern) {
    if (c == '0' || c == '1') bits.push_back(c == '1');
  }
  return *this;
}

// The first bit becomes the top bit of the first byte, and zero bits fill up the last one. Ten
// bits give two bytes, with bit 9 at mask 0x40 of the second.
Bytes BitString::ToBytes() const {
  Bytes out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
  return out;
}

// Only the packed size is taken from the data. The unpacked size and CRC go into the header
// unchecked, so a test can make them disagree with it. The method needs at least kMethodLength
// characters.
Bytes MakeArchive(std::string_view method, const Bytes& data, std::uint32_t unpacked_size,
                  std::uint16_t data_crc, std::string_view name) {
  ModuleHeader h;
  for (std::size_t i = 0; i < kMethodLength; ++i) h.method[i] = method[i];
  h.packed_size = static_cast<std::uint32_t>(data.size());
  h.unpacked_size = unpacked_size;
  h.module_id = 0x7000;
  h.name = std::string(name);
  h.data_crc = data_crc;
  Bytes out = EncodeModuleHeader(h);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);
  return out;
}

std::uint16_t Crc(const Bytes& bytes) { return Crc16Update(0, bytes); }

namespace {

bool AppendChunk(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), bytes, bytes + count);
  return true;
}

}  // namespace

MemoryDecode DecodeArchiveBytes(const Bytes& archive) {
  // Static, so each call decodes with the work area that earlier calls have used.
  static CodecState codec;
  CodecWork& work = AcquireWork(codec);
  MemoryDecode result;
  ModuleHeader header;
  const HeaderStatus read = ReadHeaderBytes(archive, header);
  EXPECT_EQ(read, HeaderStatus::kModule);
  if (read != HeaderStatus::kModule) return result;
  // Runs to the end of the archive, end mark included; it is not cut to the packed size, which
  // reaches the decoder through the header.
  const std::span<const std::uint8_t> packed =
      std::span<const std::uint8_t>(archive).subspan(std::size_t{header.header_size} + 2);
  result.status = DecodeModuleData(work, packed, header, AppendChunk, &result.out);
  result.crc = work.counters.running_crc;
  return result;
}

void InScratchDir::SetUp() {
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
}

// Leaves the scratch directory while dir still exists, since the fixture is destroyed only after
// TearDown.
void InScratchDir::TearDown() { std::filesystem::current_path(previous_); }

Bytes CompressBytes(CodecState& codec, const Bytes& data, const std::string& name,
                    const std::string& module_id_string) {
  Bytes archive = EncodeModule(codec, data, ParseModuleIdString(module_id_string), name);
  archive.push_back(0);  // the end mark
  return archive;
}

// Failed checks are recorded without stopping the test, so the data is returned in either case.
Bytes ExtractArchive(CodecState& codec, const Bytes& archive) {
  const DecodedModule decoded = DecodeModule(codec, archive);
  EXPECT_TRUE(decoded.CrcHolds());
  EXPECT_TRUE(RequireDecoded(decoded, "archive"));
  return decoded.data;
}

ModuleHeader ArchiveHeader(const Bytes& archive) {
  std::optional<ModuleHeader> h = DecodeModuleHeader(archive);
  EXPECT_TRUE(h.has_value());
  return h.value_or(ModuleHeader{});
}

// The packed bytes alone, without header and end mark. They start two bytes after header_size, at
// 36 for a size of 34; an archive too short to hold them all gives an empty result.
Bytes ArchiveData(const Bytes& archive) {
  const ModuleHeader h = ArchiveHeader(archive);
  const std::size_t start = h.header_size + 2u;
  if (archive.size() < start + h.packed_size) return {};
  return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(start),
               archive.begin() + static_cast<std::ptrdiff_t>(start + h.packed_size));
}

}  // namespace tolvex::test
