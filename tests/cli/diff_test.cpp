// `tolvex --diff A B`: modules paired and compared by their decoded contents,
// the bytes outside them named by place, and the status of cmp and diff.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// The baseline that most tests compare with an edited copy of itself. Tests edit modules by index,
// so the order here matters: 0 is VIDEO.ROM, 1 OEM.BIN, 2 ONE.BIN, 3 TWO.BIN. The last two share
// ID 4027h on purpose, so that an ID alone cannot pair them. In the JSON document each index is
// one higher, because SYSBIOS.BIN, which is not in this list, comes first.
TestImageSpec Factory() {
  TestImageSpec s;
  s.size = kSize256K;
  s.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x0101), true),
               MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 3), true),
               MakeTestModule(0x4027, "ONE.BIN", PatternBytes(700, 4)),
               MakeTestModule(0x4027, "TWO.BIN", PatternBytes(900, 5))};
  s.checksums = true;
  return s;
}

struct Compared {
  ToolRun text;
  json doc;
};

// Runs the tool twice on the same two files, once for text and once for JSON, and expects one exit
// status from both, so a test need only check c.text.exit_status. Which status is right is left to
// the caller.
Compared Diff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  ScratchDir dir;
  WriteFileBytes(dir / "a.bin", a);
  WriteFileBytes(dir / "b.bin", b);
  ToolOptions options;
  options.cwd = dir.path;
  Compared c;
  c.text = RunTolvex({"--diff", "a.bin", "b.bin"}, options);
  const ToolRun as_json = RunTolvex({"--json", "--diff", "a.bin", "b.bin"}, options);
  EXPECT_EQ(as_json.exit_status, c.text.exit_status);
  // json::parse throws on output that is not JSON, and gtest reports the exception as a failure of
  // the calling test.
  c.doc = json::parse(as_json.out);
  EXPECT_EQ(ReadFileBytes(dir / "a.bin"), a) << "a diff writes nothing";
  EXPECT_EQ(ReadFileBytes(dir / "b.bin"), b);
  // Checked after both runs, so a stray file left by either one fails the test.
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"a.bin", "b.bin"}));
  return c;
}

// "state module_id stored-name" of every pair, from the JSON document.
std::vector<std::string> Pairs(const json& doc) {
  std::vector<std::string> pairs;
  for (const json& m : doc["modules"]) {
    // A module found only in B has a null "a", so its name comes from "b". Every other pair goes
    // by its name in A, even when B stores it under another.
    const json& side = m["a"].is_null() ? m["b"] : m["a"];
    char id[8];
    // A four-digit ID takes five bytes with its terminator; snprintf would cut a number of eight
    // digits rather than overrun the buffer.
    std::snprintf(id, sizeof id, "%04X", m["module_id"].get<unsigned>());
    pairs.push_back(m["state"].get<std::string>() + " " + id + " " +
                    side["stored_name"].get<std::string>());
  }
  return pairs;
}

TEST(Diff, TheSameImageIsTheSame) {
  const std::vector<std::uint8_t> image = BuildTestImage(Factory());
  const Compared c = Diff(image, image);
  EXPECT_EQ(c.text.exit_status, 0) << c.text.out;
  EXPECT_NE(c.text.out.find("same      4080:0     VGA ROM[1]"), std::string::npos) << c.text.out;
  EXPECT_NE(c.text.out.find("The images hold the same modules and bytes.\n"), std::string::npos);
  EXPECT_EQ(c.doc["same"], true);
  EXPECT_TRUE(c.doc["bytes"].empty());
  EXPECT_EQ(Pairs(c.doc), (std::vector<std::string>{"same 5000 SYSBIOS.BIN", "same 4080 VIDEO.ROM",
                                                    "same 4012 OEM.BIN", "same 4027 ONE.BIN",
                                                    "same 4027 TWO.BIN"}));
}

TEST(Diff, ModulesArePairedByIdThenStoredNameAndComparedByContents) {
  TestImageSpec mine = Factory();
  // The same OEM code stored rather than packed: other bytes, same contents.
  mine.modules[1] = MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 3), false);
  // The two modules of one ID swapped: still paired by name.
  std::swap(mine.modules[2], mine.modules[3]);
  // A new VGA ROM of another size; a module gone; a module new.
  mine.modules[0] = MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(16, 0x1D0F, 0x0101), true);
  // The swap has moved ONE.BIN from 2 to 3. Without it, this line would remove TWO.BIN and the
  // expected pairs below would be wrong.
  mine.modules.erase(mine.modules.begin() + 3);  // ONE.BIN
  mine.modules.push_back(MakeTestModule(0x4086, "LAN.ROM", MakeOptionRom(4, 0x8086, 0x1229)));
  const Compared c = Diff(BuildTestImage(Factory()), BuildTestImage(mine));
  EXPECT_EQ(c.text.exit_status, 1) << c.text.out;
  EXPECT_EQ(Pairs(c.doc),
            (std::vector<std::string>{"same 5000 SYSBIOS.BIN", "changed 4080 VIDEO.ROM",
                                      "same 4012 OEM.BIN", "only_in_a 4027 ONE.BIN",
                                      "same 4027 TWO.BIN", "only_in_b 4086 LAN.ROM"}));
  // The sizes are those of the decoded contents, although both ROMs are packed: 8 blocks of 512
  // bytes make 4096, and 16 make 8192.
  EXPECT_NE(
      c.text.out.find("changed   4080:0     VGA ROM[1]         VIDEO.ROM  4096 -> 8192 bytes"),
      std::string::npos)
      << c.text.out;
  EXPECT_NE(c.text.out.find("only in A 4027:0"), std::string::npos);
  EXPECT_NE(c.text.out.find("only in B 4086:0"), std::string::npos);
  EXPECT_NE(c.text.out.find("The images differ.\n"), std::string::npos);
}

// Renamed modules of one ID find their partners by their decoded contents,
// not by their places in the chain.
TEST(Diff, RenamedModulesOfOneIdPairByContents) {
  TestImageSpec mine = Factory();
  // The contents of TWO.BIN now come first, under a new name and packed. Pairing by place would
  // match ONE.BIN with FIRST.BIN, 700 bytes against 900.
  mine.modules[2] = MakeTestModule(0x4027, "FIRST.BIN", PatternBytes(900, 5), true);
  mine.modules[3] = MakeTestModule(0x4027, "SECOND.BIN", PatternBytes(700, 4));
  const Compared c = Diff(BuildTestImage(Factory()), BuildTestImage(mine));
  EXPECT_EQ(c.text.exit_status, 1) << c.text.out;
  ASSERT_EQ(c.doc["modules"].size(), 5u) << c.doc.dump();
  // Pairs follow A's order: ONE.BIN is at 3 and TWO.BIN at 4, although TWO.BIN's partner comes
  // first in B.
  const json& one = c.doc["modules"][3];
  const json& two = c.doc["modules"][4];
  EXPECT_EQ(one["a"]["stored_name"], "ONE.BIN");
  EXPECT_EQ(one["b"]["stored_name"], "SECOND.BIN");
  EXPECT_EQ(two["a"]["stored_name"], "TWO.BIN");
  EXPECT_EQ(two["b"]["stored_name"], "FIRST.BIN");
  for (const json& pair : {one, two}) {
    EXPECT_EQ(pair["note"], "same contents, header differs");
    EXPECT_EQ(pair["a"]["sha256"], pair["b"]["sha256"]);
    EXPECT_EQ(pair["a"]["sha256"].get<std::string>().size(), 64u);
  }
  // The two contents must have different digests, or the equal digests within each pair would
  // prove nothing about the pairing.
  EXPECT_NE(one["a"]["sha256"], two["a"]["sha256"]);
  EXPECT_NE(c.text.out.find("TWO.BIN -> FIRST.BIN  900 bytes (same contents, header differs)\n"),
            std::string::npos)
      << c.text.out;
}

TEST(Diff, BytesOutsideTheModulesAreNamedByPlace) {
  const TestImageSpec recipe = Factory();
  const TestImagePlaces places = PlacesOf(recipe);
  const std::vector<std::uint8_t> a = BuildTestImage(recipe);
  struct Case {
    const char* place;
    std::uint32_t offset;
  };
  // Offsets count from the start of the file, so places in the top 128K add top_base. The byte
  // pair at 1FFFEh is the last two bytes of that 128K, which leaves room for the second changed
  // byte.
  const Case cases[] = {
      {"after the chain", places.chain_end + 0x100},
      {"checksum byte pair", places.top_base + 0x1FFFE},
      {"checksum word", places.top_base + 0x1E054},
      {"boot-block marker record", places.marker + 8},
      {"boot block", places.top_base + 0x1F000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.place);
    std::vector<std::uint8_t> b = a;
    // XOR with a nonzero value changes a byte whatever it held, so exactly two neighbouring bytes
    // differ. The finished image is changed, not the recipe, so no checksum is built anew to add a
    // second range.
    b[k.offset] ^= 0x5A;
    b[k.offset + 1] ^= 0x5A;
    const Compared c = Diff(a, b);
    EXPECT_EQ(c.text.exit_status, 1) << c.text.out;
    ASSERT_EQ(c.doc["bytes"].size(), 1u) << c.doc.dump();
    EXPECT_EQ(c.doc["bytes"][0]["first"], k.offset);
    EXPECT_EQ(c.doc["bytes"][0]["length"], 2);
    EXPECT_EQ(c.doc["bytes"][0]["place"], k.place);
    char line[96];
    // The second offset is that of the last byte in the range, not the one after it.
    std::snprintf(line, sizeof line, "bytes     %05Xh-%05Xh  2 bytes, 2 differ: %s\n", k.offset,
                  k.offset + 1, k.place);
    EXPECT_NE(c.text.out.find(line), std::string::npos) << c.text.out;
    for (const json& m : c.doc["modules"]) EXPECT_EQ(m["state"], "same");
  }
}

TEST(Diff, AChecksumWordInsideTheMarkerRecordIsTheChecksumWord) {
  // Real images keep the marker so near the word that the record holds it.
  TestImageSpec recipe = Factory();
  recipe.marker_offset = 0xE040;  // the word at 1E054h is 20 bytes into the record
  const std::vector<std::uint8_t> a = BuildTestImage(recipe);
  std::vector<std::uint8_t> b = a;
  const std::uint32_t word = PlacesOf(recipe).top_base + 0x1E054;
  b[word] ^= 1;
  // This is 1E044h, 4 bytes into the record and 16 before the word. It is changed second but
  // expected first, since ranges are listed by offset.
  b[word - 0x10] ^= 1;  // the record's own bytes
  const Compared c = Diff(a, b);
  ASSERT_EQ(c.doc["bytes"].size(), 2u) << c.doc.dump();
  EXPECT_EQ(c.doc["bytes"][0]["place"], "boot-block marker record");
  EXPECT_EQ(c.doc["bytes"][1]["first"], word);
  EXPECT_EQ(c.doc["bytes"][1]["place"], "checksum word");
}

TEST(Diff, DifferencesAFewBytesApartMakeOneRange) {
  const std::vector<std::uint8_t> a = BuildTestImage(Factory());
  std::vector<std::uint8_t> b = a;
  const std::uint32_t at = PlacesOf(Factory()).chain_end + 0x40;
  // The changes fall at 0, 4, up to 28, so the range is 28 + 1 = 29 bytes long with 8 differing.
  // The count holds only if none of these bytes was zero before.
  for (std::uint32_t i = 0; i < 8; ++i) b[at + 4 * i] = 0;  // every fourth byte
  b[at + 0x200] = 0;                                        // far from the rest
  const Compared c = Diff(a, b);
  ASSERT_EQ(c.doc["bytes"].size(), 2u) << c.doc.dump();
  EXPECT_EQ(c.doc["bytes"][0]["length"], 29);
  EXPECT_EQ(c.doc["bytes"][0]["differing"], 8);
  EXPECT_EQ(c.doc["bytes"][1]["length"], 1);
}

TEST(Diff, ImagesOfTwoSizesCompareTheirModulesOnly) {
  TestImageSpec small = Factory();
  small.size = kSize128K;
  const Compared c = Diff(BuildTestImage(Factory()), BuildTestImage(small));
  EXPECT_EQ(c.text.exit_status, 1);
  EXPECT_NE(c.text.out.find("The images differ in size: only their modules are compared.\n"),
            std::string::npos)
      << c.text.out;
  EXPECT_EQ(c.doc["sizes_differ"], true);
  // Null, not an empty list, tells "not compared" from "no difference found". The exit status is
  // still 1, though every module is the same.
  EXPECT_TRUE(c.doc["bytes"].is_null());
  for (const json& m : c.doc["modules"]) EXPECT_EQ(m["state"], "same") << m.dump();
}

TEST(Diff, AnImageThatCannotBeReadIsTrouble) {
  ScratchDir dir;
  WriteFileBytes(dir / "a.bin", BuildTestImage(Factory()));
  ToolOptions options;
  options.cwd = dir.path;
  // The missing image is tried on each side, and the result must not depend on which. Standard
  // output stays empty, so nothing about the readable image is printed before the failure.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--diff", "a.bin", "missing.bin"},
        std::vector<std::string>{"--diff", "missing.bin", "a.bin"}}) {
    const ToolRun run = RunTolvex(args, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "tolvex: missing.bin: No such file or directory\n");
    EXPECT_EQ(run.out, "");
  }
  // Here a.bin exists, so the number of names is the only thing wrong.
  const ToolRun one = RunTolvex({"--diff", "a.bin"}, options);
  EXPECT_EQ(one.exit_status, 2);
  EXPECT_NE(one.err.find("--diff takes two image names"), std::string::npos) << one.err;
}

}  // namespace
}  // namespace tolvex::test
