// One update and the package file: the checks an update must pass, the
// text form, and how the fields are shown.
#include "microcode/microcode_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microcode/microcode_package.h"
#include "microcode/microcode_text.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Goes by the string's own length, so a NUL inside the text is kept.
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(MicrocodeUpdate, ChecksGiveTheReason) {
  Bytes good = MakeUpdate({.cpuid = 0x0A51, .flags = 0x04, .revision = 0x08});
  Bytes longer = good;
  longer.push_back(0);
  Bytes declared = good;
  // Bytes 32 and 33 hold the low half of the total size, low byte first: 00 10 reads as 1000h. The
  // edit upsets the word sum as well, yet the size is the reason expected, so the sizes must be
  // checked before the sum.
  declared[32] = 0x00;  // total size 4096
  declared[33] = 0x10;
  struct Case {
    const char* name;
    Bytes block;
    const char* problem;  // nullptr: accepted
  };
  // The last case differs from the valid one in its total size alone and is reported with 0 data
  // bytes, so declaring 0 data bytes is accepted by itself. The true passed to MakeUpdate gives an
  // update whose words sum to 1 instead of 0.
  const Case cases[] = {
      {"valid", good, nullptr},
      {"one_byte_short", Bytes(good.begin(), good.end() - 1), "it is 2047 bytes, not 2048"},
      {"one_byte_long", longer, "it is 2049 bytes, not 2048"},
      {"header_version_2", MakeUpdate({.header_version = 2}), "its header version is 2, not 1"},
      {"bad_checksum", MakeUpdate({.revision = 3}, true),
       "its words sum to 00000001, not 0 (bad checksum)"},
      {"declares_a_larger_update", declared,
       "it declares 0 data bytes in 4096, not the fixed 2000 in 2048"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status update = CheckUpdate(c.block);
    // An update that passes by mistake is compared as "accepted", so the failure output says what
    // happened instead of showing an empty reason.
    if (c.problem == nullptr)
      EXPECT_TRUE(update) << update.reason;
    else
      EXPECT_EQ(update ? std::string("accepted") : update.reason, c.problem);
  }
}

TEST(MicrocodeUpdate, FieldsNamesAndDate) {
  struct Case {
    TestUpdate fields;
    const char* described;
    const char* file_name;
    const char* date;
  };
  // The date is read by its hex digits as month, day and year: 0x03142025 is 03, 14, 2025 and is
  // shown as 2025-03-14. The CPUID is padded to four digits, flags and revision to two, and longer
  // values are not cut: 0x0A gives 000A, while 0x5A0B7 keeps five digits and 0x1234 keeps four.
  const Case cases[] = {
      {{.cpuid = 0x0A51, .flags = 0x04, .revision = 0x08, .date = 0x03142025},
       "0A51 flags 04 revision 08",
       "cpu0A51_plat04_ver08.bin",
       "2025-03-14"},
      {{.cpuid = 0x5A0B7, .flags = 0x10, .revision = 0x1234, .date = 0x12312024},
       "5A0B7 flags 10 revision 1234",
       "cpu5A0B7_plat10_ver1234.bin",
       "2024-12-31"},
      {{.cpuid = 0x0A, .flags = 0, .revision = 1, .date = 0x01012000},
       "000A flags 00 revision 01",
       "cpu000A_plat00_ver01.bin",
       "2000-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.described);
    const MicrocodeUpdate u = DecodeUpdate(MakeUpdate(c.fields));
    EXPECT_TRUE(IsUpdate(u));
    EXPECT_TRUE(u.sum_valid);
    EXPECT_EQ(u.cpuid, c.fields.cpuid);
    EXPECT_EQ(u.processor_flags, c.fields.flags);
    EXPECT_EQ(u.revision, c.fields.revision);
    // No case sets this field, so the value comes from the test builder.
    EXPECT_EQ(u.loader_revision, 1u);
    EXPECT_EQ(DescribeUpdate(u), c.described);
    EXPECT_EQ(UpdateFileName(u), c.file_name);
    EXPECT_EQ(UpdateDate(u.date), c.date);
  }
  // The fields are the builder's defaults, so the spoiled sum is what makes this one invalid.
  EXPECT_FALSE(DecodeUpdate(MakeUpdate({}, true)).sum_valid);
  // A short block is filled with erased flash and never sums right.
  EXPECT_FALSE(DecodeUpdate(Bytes(100, 0)).sum_valid);
}

TEST(MicrocodeUpdate, FlagsOverlap) {
  struct Case {
    std::uint32_t a, b;
    bool overlap;
  };
  // Two masks overlap when they share a bit, as 06 and 02 do in bit 1. Zero has no bits to share,
  // so it matches another zero and nothing else: 00 with 00 is true, 00 with 01 is false.
  const Case cases[] = {{0x04, 0x04, true}, {0x06, 0x02, true},  {0x01, 0x02, false},
                        {0x00, 0x00, true}, {0x00, 0x01, false}, {0x80, 0xFF, true}};
  for (const Case& c : cases) EXPECT_EQ(FlagsOverlap(c.a, c.b), c.overlap) << c.a << " " << c.b;
}

TEST(MicrocodeText, WordsCommentsAndProblems) {
  struct Case {
    const char* name;
    const char* text;
    // Left empty for refused text, even where good words come before the bad one: "0x1, 12" must
    // not yield the 0x1.
    std::vector<std::uint32_t> words;
    const char* problem;  // "" when accepted
  };
  const Case cases[] = {
      {"words_on_lines", "0x00000001, 0x00000012,\n0xABCDEF01", {1, 0x12, 0xABCDEF01}, ""},
      {"block_comment_over_lines", "/* first\n line */ 0x1, /* mid */ 0x2", {1, 2}, ""},
      {"semicolon_comment", "; a note, 0x55\n0x3 ; rest 0x4\n", {3}, ""},
      {"upper_case_prefix_and_digits", "0XFFFFFFFF,0xaB", {0xFFFFFFFF, 0xAB}, ""},
      {"crlf_and_tabs", "0x1,\t0x2\r\n0x3\r\n", {1, 2, 3}, ""},
      {"leading_zeros_fit", "0x0000000000000007", {7}, ""},
      {"comment_right_after_word", "0x5/* c */0x6;x", {5, 6}, ""},
      {"empty", "", {}, ""},
      {"word_without_prefix",
       "0x1, 12",
       {},
       "line 1: \"12\" is not a word written as 0x "
       "followed by hex digits"},
      {"bad_digit",
       "0x1,\n0x12G4",
       {},
       "line 2: \"0x12G4\" is not a word written as 0x "
       "followed by hex digits"},
      {"prefix_alone",
       "0x",
       {},
       "line 1: \"0x\" is not a word written as 0x followed by hex "
       "digits"},
      {"more_than_32_bits",
       "\n\n0x100000000",
       {},
       "line 3: \"0x100000000\" does not fit in 32 "
       "bits"},
      {"unclosed_comment",
       "0x1\n/* open\n0x2",
       {},
       "line 2: the comment opened here is never "
       "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateText parsed = ParseUpdateText(c.text);
    EXPECT_EQ(parsed.status.reason, c.problem);
    EXPECT_EQ(parsed.status.ok, std::string(c.problem).empty());
    Bytes expected;
    // Each word becomes four bytes, low byte first, as in a binary update: 0x12 gives 12 00 00 00.
    for (std::uint32_t w : c.words)
      for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    EXPECT_EQ(parsed.bytes, expected);
  }
}

TEST(MicrocodeText, TextIsToldFromBinary) {
  EXPECT_TRUE(LooksLikeText(AsBytes("0x1, 0x2\r\n\t; c\n")));
  EXPECT_FALSE(LooksLikeText(MakeUpdate({})));
  // The explicit length of 4 keeps the NUL in the string; built from the literal alone, it would
  // end after 0x1 and count as text.
  EXPECT_FALSE(LooksLikeText(AsBytes(std::string("0x1\0", 4))));
  // "0x" followed by 80h, a byte outside ASCII. The byte order mark that the package test puts
  // before its text has such bytes too, so the reader has to allow for it separately.
  EXPECT_FALSE(LooksLikeText(Bytes{0x30, 0x78, 0x80}));
}

TEST(MicrocodePackage, BinaryAndTextFormsAndTheFirstBadUpdate) {
  const Bytes a = MakeUpdate({.cpuid = 0x0A51, .flags = 0x04, .revision = 0x08});
  const Bytes b = MakeUpdate({.cpuid = 0x0B62, .flags = 0x10, .revision = 0x05});
  const Bytes bad = MakeUpdate({.cpuid = 0x0C73}, true);
  Bytes short_last = JoinUpdates({a, b});
  // Two updates are 4096 bytes. Without the last four, the second one, which starts at 2048, has
  // 2044 left.
  short_last.resize(short_last.size() - 4);
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::uint32_t> cpuids;
    const char* problem;
  };
  // A package is taken whole or not at all: when update 2 is bad, the good update 1 is not handed
  // out either. Updates are numbered from 1 in the reasons, and the text form has to pass the same
  // checks as the binary one.
  const Case cases[] = {
      {"two_binary", JoinUpdates({a, b}), {0x0A51, 0x0B62}, ""},
      {"two_text", AsBytes(UpdateTextForm(JoinUpdates({a, b}))), {0x0A51, 0x0B62}, ""},
      {"text_after_a_byte_order_mark", AsBytes("\xEF\xBB\xBF" + UpdateTextForm(a)), {0x0A51}, ""},
      {"second_has_bad_checksum",
       JoinUpdates({a, bad}),
       {},
       "update 2: its words sum to 00000001, not 0 (bad checksum)"},
      {"text_with_bad_checksum",
       AsBytes(UpdateTextForm(JoinUpdates({bad, a}))),
       {},
       "update 1: its words sum to 00000001, not 0 (bad checksum)"},
      {"last_one_short", short_last, {}, "update 2: it is 2044 bytes, not 2048"},
      {"empty_file", Bytes{}, {}, "the file is empty"},
      {"text_without_words",
       AsBytes("/* nothing */\n; here\n"),
       {},
       "the text holds no update words"},
      {"text_with_a_bad_word",
       AsBytes("0x1, zz"),
       {},
       "line 1: \"zz\" is not a word written as 0x followed by hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdatePackage package = ReadUpdatePackage(c.file);
    EXPECT_EQ(package.status.reason, c.problem);
    EXPECT_EQ(package.status.ok, std::string(c.problem).empty());
    std::vector<std::uint32_t> cpuids;
    for (const MicrocodeUpdate& u : package.updates) cpuids.push_back(u.cpuid);
    EXPECT_EQ(cpuids, c.cpuids);
  }
  // The cases compare CPUIDs; this checks that a trip through the text form brings back the very
  // same bytes.
  const UpdatePackage text = ReadUpdatePackage(AsBytes(UpdateTextForm(JoinUpdates({a, b}))));
  ASSERT_EQ(text.updates.size(), 2u);
  EXPECT_EQ(text.updates[0].bytes, a);
  EXPECT_EQ(text.updates[1].bytes, b);
}

}  // namespace
}  // namespace tolvex::test
