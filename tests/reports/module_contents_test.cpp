// The kept contents of modules and a caller that reads more of their bytes:
// it is handed the bytes of every decode, a module it has read is not
// decoded again for it, and one it has not read is.
#include "reports/module_contents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts what the reader was handed and says it has read what it was told.
struct CountingReader {
  int handed = 0;
  Bytes last;
  bool has_read = false;

  ContentsReader Reader() {
    return {[this](const ModuleContents&) { return has_read; },
            [this](const ModuleContents&, std::span<const std::uint8_t> data) {
              ++handed;
              last.assign(data.begin(), data.end());
            }};
  }
};

TEST(ModuleContents, AReaderIsHandedTheBytesOfEachDecodeAndOfNoModuleItHasRead) {
  // Seeds of their own: the kept contents last as long as the test program.
  const Bytes data = PatternBytes(3000, 71);
  const Bytes module = MakeModuleBytes(MakeTestModule(0x4000, "LOGO.BIN", data, true));
  CodecState codec;
  CountingReader reader;

  const ModuleContents& first =
      ReadModuleContents(module, ContentsUse::kFacts, codec, reader.Reader());
  EXPECT_TRUE(first.decode_error.empty()) << first.decode_error;
  EXPECT_EQ(reader.handed, 1);
  EXPECT_EQ(reader.last, data);

  reader.has_read = true;
  ReadModuleContents(module, ContentsUse::kFacts, codec, reader.Reader());
  EXPECT_EQ(reader.handed, 1) << "decoded again for a reader that has read it";

  // What the reader read is gone: the module is decoded again for it.
  reader.has_read = false;
  reader.last.clear();
  const ModuleContents& again =
      ReadModuleContents(module, ContentsUse::kFacts, codec, reader.Reader());
  EXPECT_EQ(reader.handed, 2);
  EXPECT_EQ(reader.last, data);
  EXPECT_EQ(again.sha256, first.sha256);

  // Without a reader the kept facts do.
  ReadModuleContents(module, ContentsUse::kFacts, codec);
  EXPECT_EQ(reader.handed, 2);
}

TEST(ModuleContents, BytesKeptForTheirOwnUseAreHandedToAReaderToo) {
  const Bytes data = PatternBytes(2048, 72);
  const Bytes module = MakeModuleBytes(MakeTestModule(0x4001, "MICRO.BIN", data, true));
  CodecState codec;
  ReadModuleContents(module, ContentsUse::kBytes, codec);
  CountingReader reader;
  const ModuleContents& kept =
      ReadModuleContents(module, ContentsUse::kFacts, codec, reader.Reader());
  EXPECT_EQ(reader.handed, 1);
  EXPECT_EQ(reader.last, data);
  EXPECT_TRUE(kept.has_data);
}

TEST(ModuleContents, AModuleThatDoesNotDecodeIsHandedToNoReader) {
  Bytes module = MakeModuleBytes(MakeTestModule(0x4000, "LOGO.BIN", PatternBytes(500, 73)));
  module[module.size() - 2] ^= 0x40;  // a stored data byte: the CRC no longer holds
  CodecState codec;
  CountingReader reader;
  for (int pass = 0; pass < 2; ++pass) {
    const ModuleContents& contents =
        ReadModuleContents(module, ContentsUse::kFacts, codec, reader.Reader());
    EXPECT_FALSE(contents.decode_error.empty());
  }
  EXPECT_EQ(reader.handed, 0);
}

}  // namespace
}  // namespace tolvex::test
