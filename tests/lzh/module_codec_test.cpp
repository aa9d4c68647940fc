// The byte-level codec: what EncodeModule makes and what DecodeModule says
// of a module's bytes, sound or damaged.
#include "lzh/module_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "base/bytes.h"
#include "base/console.h"
#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

Bytes Encoded(const Bytes& data, ModuleIdValue id = {0x4012, 0}, std::string_view name = "A.BIN",
              EncodeOptions options = {}) {
  static CodecState codec;
  return EncodeModule(codec, data, id, name, options);
}

DecodedModule Decoded(const Bytes& module) {
  static CodecState codec;
  return DecodeModule(codec, module);
}

void Resum(Bytes& module) { module[kHeaderSumOffset] = HeaderSum({module.data() + 2, module[0]}); }

TEST(EncodeModule, HeaderCarriesWhatItWasGiven) {
  struct Row {
    const char* what;
    Bytes data;
    ModuleIdValue id;
    std::string name;
    bool stored;
  };
  const std::vector<Row> rows = {
      {"packed text", TextLike(3, 20000), {0x4080, 0}, "VIDEO.ROM", false},
      {"isa address", RandomBytes(4, 3000), {0x40A3, 0xD000}, "ISA.ROM", false},
      {"stored", TextLike(5, 9000), {0x4001, 0}, "CPUCODE.BIN", true},
      {"empty", {}, {0x7000, 0}, "E", false},
      {"empty stored", {}, {0x7000, 0}, "E", true},
      {"name cut to 230 bytes", {'x'}, {0x4012, 0}, std::string(300, 'N'), false},
  };
  for (const Row& row : rows) {
    const Bytes module = Encoded(row.data, row.id, row.name, {.stored = row.stored});
    const std::optional<ModuleHeader> h = DecodeModuleHeader(module);
    ASSERT_TRUE(h) << row.what;
    EXPECT_EQ(std::string(h->method.begin(), h->method.end()), row.stored ? "-lh0-" : "-lh5-")
        << row.what;
    EXPECT_EQ(h->module_id, row.id.module_id) << row.what;
    EXPECT_EQ(h->id_offset, row.id.id_offset) << row.what;
    EXPECT_EQ(h->name, row.name.substr(0, kMaxStoredName)) << row.what;
    EXPECT_EQ(h->unpacked_size, row.data.size()) << row.what;
    EXPECT_EQ(h->data_crc, Crc(row.data)) << row.what;
    EXPECT_EQ(h->header_sum, HeaderSum({module.data() + 2, h->header_size})) << row.what;
    // The module's bytes and nothing after: no end mark.
    EXPECT_EQ(module.size(), h->header_size + 2u + h->packed_size) << row.what;
    if (row.stored) {
      EXPECT_EQ(Bytes(module.end() - h->packed_size, module.end()), row.data) << row.what;
    }
    const DecodedModule back = Decoded(module);
    EXPECT_TRUE(back.CrcHolds()) << row.what;
    EXPECT_EQ(back.data, row.data) << row.what;
  }
}

TEST(EncodeModule, SameDataGivesSameBytesAfterOtherWork) {
  const Bytes data = TextLike(9, 50000);
  const Bytes first = Encoded(data);
  (void)Encoded(RandomBytes(1, 70000));
  (void)Decoded(Encoded(RepeatedByte(0, 100000)));
  EXPECT_EQ(Encoded(data), first);
}

TEST(EncodeModule, ProgressIsTheAddingLineDotsAndRatio) {
  struct Row {
    std::size_t size;
    std::size_t dots;
  };
  for (const Row row : {Row{8191, 0}, Row{8192, 1}, Row{40000, 4}}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Bytes module =
        Encoded(TextLike(5, row.size), {0x4012, 0}, "text.txt", {.progress = true});
    // In a file of its own the dots' row ends.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(row.dots, '.') + (row.dots > 0 ? "\n" : ""))
        << row.size;
    const std::string out = testing::internal::GetCapturedStdout();
    const ModuleHeader h = *DecodeModuleHeader(module);
    const unsigned ratio = RatioPerMille(h.packed_size, h.unpacked_size);
    EXPECT_EQ(out, "Adding text.txt  " + std::to_string(ratio / 10) + "." +
                       std::to_string(ratio % 10) + "%\n");
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  (void)Encoded(TextLike(5, 30000));
  EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
}

// Each row damages a sound module in one way; the verdicts must say which.
TEST(DecodeModule, VerdictsOfDamagedBytes) {
  const Bytes data = TextLike(7, 12000);
  const Bytes sound = Encoded(data);
  const std::size_t h = sound[0];
  const std::size_t crc_at = h - 3;
  struct Row {
    const char* fault;
    std::function<void(Bytes&)> damage;
    HeaderStatus header_status;
    bool header;
    HeaderSumVerdict sum;
    bool decoded;
    bool crc_holds;
  };
  using V = HeaderSumVerdict;
  const std::vector<Row> rows = {
      {"sound", [](Bytes&) {}, HeaderStatus::kModule, true, V::kHolds, true, true},
      {"crc_field_changed",
       [&](Bytes& m) {
         m[crc_at] ^= 0x5A;
         Resum(m);
       },
       HeaderStatus::kModule, true, V::kHolds, true, false},
      {"data_byte_changed_in_a_stored_module", nullptr, HeaderStatus::kModule, true, V::kHolds,
       true, false},
      {"header_sum_wrong", [](Bytes& m) { m[kHeaderSumOffset] ^= 1; }, HeaderStatus::kSumError,
       true, V::kFails, true, true},
      {"isa_address_after_the_sum", [](Bytes& m) { StoreLe16(m, kIdOffsetOffset, 0xD000); },
       HeaderStatus::kSumError, true, V::kHoldsWithoutIdOffset, true, true},
      {"end_mark", [](Bytes& m) { m[0] = 0; }, HeaderStatus::kEnd, false, V::kFails, false, false},
      {"header_cut_short", [&](Bytes& m) { m.resize(h); }, HeaderStatus::kShort, false, V::kFails,
       false, false},
      {"no_bytes", [](Bytes& m) { m.clear(); }, HeaderStatus::kShort, false, V::kFails, false,
       false},
      {"name_longer_than_header",
       [](Bytes& m) {
         m[kNameLengthOffset] = 200;
         Resum(m);
       },
       HeaderStatus::kMalformed, false, V::kFails, false, false},
      {"unknown_method",
       [](Bytes& m) {
         m[kMethodOffset + 3] = '6';
         Resum(m);
       },
       HeaderStatus::kModule, true, V::kHolds, false, false},
      {"unpacked_size_beyond_belief",
       [](Bytes& m) {
         StoreLe32(m, kUnpackedSizeOffset, kMaxDecodedSize + 1);
         Resum(m);
       },
       HeaderStatus::kModule, true, V::kHolds, false, false},
      {"packed_data_cut_short", [](Bytes& m) { m.resize(m.size() / 2); }, HeaderStatus::kModule,
       true, V::kHolds, false, false},
  };
  for (const Row& row : rows) {
    Bytes module = sound;
    if (row.damage) {
      row.damage(module);
    } else {
      module = Encoded(data, {0x4012, 0}, "A.BIN", {.stored = true});
      module.back() ^= 0x20;
    }
    const DecodedModule d = Decoded(module);
    EXPECT_EQ(d.header_status, row.header_status) << row.fault;
    EXPECT_EQ(d.header.has_value(), row.header) << row.fault;
    if (row.header) {
      EXPECT_EQ(d.header_sum, row.sum) << row.fault;
    }
    EXPECT_EQ(d.Decoded(), row.decoded) << row.fault;
    EXPECT_EQ(d.CrcHolds(), row.crc_holds) << row.fault;
    if (row.decoded) {
      EXPECT_EQ(d.data.size(), data.size()) << row.fault;
    }
  }
}

TEST(DecodeModule, ReadsOnlyItsOwnPackedBytes) {
  const Bytes data = TextLike(2, 5000);
  Bytes module = Encoded(data);
  const DecodedModule alone = Decoded(module);
  module.insert(module.end(), 4000, 0xA5);  // the next module, erased flash
  const DecodedModule followed = Decoded(module);
  EXPECT_FALSE(followed.packed_past_end);
  EXPECT_TRUE(followed.CrcHolds());
  EXPECT_EQ(followed.data, data);
  EXPECT_EQ(alone.data, data);
  module.resize(module.size() - 4000 - 10);
  EXPECT_TRUE(Decoded(module).packed_past_end);
}

TEST(RequireDecoded, TheCodecsOwnWordsForWhatItCannotTake) {
  const Bytes sound = Encoded(TextLike(1, 3000));
  EXPECT_TRUE(RequireDecoded(Decoded(sound), "m.lzh"));
  Bytes isa = sound;
  StoreLe16(isa, kIdOffsetOffset, 0xC800);
  EXPECT_TRUE(RequireDecoded(Decoded(isa), "m.lzh"));

  Bytes end = sound;
  end[0] = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RequireDecoded(Decoded(end), "m.lzh"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No module in m.lzh\n");
  Bytes method = sound;
  method[kMethodOffset + 3] = '6';
  Resum(method);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RequireDecoded(Decoded(method), "m.lzh"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown method: 54\n");

  Bytes sum = sound;
  sum[kHeaderSumOffset] ^= 1;
  EXPECT_FATAL((void)RequireDecoded(Decoded(sum), "m.lzh"), "Header sum error");
  Bytes cut = sound;
  cut.resize(10);
  EXPECT_FATAL((void)RequireDecoded(Decoded(cut), "m.lzh"), "Can't read");
  Bytes short_data = sound;
  short_data.resize(short_data.size() - 200);
  EXPECT_FATAL((void)RequireDecoded(Decoded(short_data), "m.lzh"), "Can't read|Bad table");
}

}  // namespace
}  // namespace tolvex::test
