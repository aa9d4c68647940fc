// `tolvex --rewrite-checksums IMAGE`: the checksum pass alone, through the
// copy and the commit of every changing run, saying which places changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// Lies inside the 256K image (below 40000h), so a changed value here puts the sums over the whole
// image out without touching a module.
constexpr std::uint32_t kEditedByte = 0x30000;  // in the free space of the area

// The three places the pass puts the checksum word.
struct Form {
  const char* name;
  std::uint8_t flags;
  BlockPage block;
  // In the order the tool reports them, as the lists are compared element by element.
  std::vector<std::string> places;  // that a hand edit makes the pass change
};

// The order matters: later tests pick the word form as kForms[0] and the tagged block as
// kForms[2].
const Form kForms[] = {
    {"word", 0, BlockPage::kCode, {"checksum byte pair", "checksum word"}},
    {"block", 2, BlockPage::kErased, {"checksum byte pair", "checksum block"}},
    {"tagged block", 2, BlockPage::kImd, {"checksum byte pair"}},
};

// The three forms differ only in flags and block page; size, modules and the two C000h words are
// common, so a different result comes from the form alone.
TestImageSpec Recipe(const Form& form) {
  TestImageSpec s;
  s.size = kSize256K;
  s.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x0101), true),
               MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 3), true)};
  s.area_end_word = 0xC000;
  s.block_word = 0xC000;
  s.flags = form.flags;
  s.block_page = form.block;
  s.checksums = true;
  return s;
}

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  return options;
}

// Keeps order and repeats, so a place reported twice makes the comparison fail.
std::vector<std::string> PlacesIn(const json& doc) {
  std::vector<std::string> places;
  for (const json& c : doc["changed"]) places.push_back(c["place"]);
  return places;
}

// Each form gets a fresh directory and goes through a dry run and then a real run on the same
// file. The dry run must come first: afterwards there would be nothing left to change.
TEST(RewriteChecksums, AHandEditedImageGetsSoundChecksums) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    ScratchDir dir;
    std::vector<std::uint8_t> image = BuildTestImage(Recipe(form));
    // Edited after the image is built, so the builder's checksums do not take the new byte into
    // account.
    image[kEditedByte] = 0x12;
    WriteFileBytes(dir / "bios.bin", image);
    const ToolRun dry = RunTolvex({"--rewrite-checksums", "--dry-run", "bios.bin"}, In(dir));
    EXPECT_EQ(dry.exit_status, 0) << dry.out << dry.err;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image) << "a dry run writes nothing";
    EXPECT_NE(dry.out.find("would change.\nDry run: bios.bin was not changed"), std::string::npos)
        << dry.out;

    const ToolRun as_json = RunTolvex({"--json", "--rewrite-checksums", "bios.bin"}, In(dir));
    EXPECT_EQ(as_json.exit_status, 0) << as_json.err;
    const json doc = json::parse(as_json.out);
    EXPECT_EQ(PlacesIn(doc), form.places);
    EXPECT_EQ(doc["image_changed"], true);
    const std::vector<std::uint8_t> fixed = ReadFileBytes(dir / "bios.bin");
    // "new" is a hex string with two digits a byte, starting at "offset": for "12AB", i = 0
    // compares "12" with the byte at the offset and i = 1 compares "AB" with the next one.
    for (const json& c : doc["changed"]) {
      const std::uint32_t at = c["offset"];
      const std::string now = c["new"];
      char hex[3];
      for (std::size_t i = 0; i < now.size() / 2; ++i) {
        // Upper case digits, so the document has to write its bytes that way too.
        std::snprintf(hex, sizeof hex, "%02X", fixed[at + i]);
        EXPECT_EQ(now.substr(2 * i, 2), hex) << "the document tells the bytes written";
      }
    }
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"});
    // What the pass guarantees: the word sum is 0 wherever the word goes, the
    // byte balance of a block makes the byte sum 0, and before a tagged block
    // the pair alone sums what lies below it.
    const std::uint32_t pair = kSize256K - 2;
    switch (form.block) {
      case BlockPage::kImd:
        // Only the first byte of the pair is compared; the sum runs up to the pair and leaves it
        // out.
        EXPECT_EQ(fixed[pair], ByteSum(fixed, 0, pair));
        break;
      case BlockPage::kErased:
        EXPECT_EQ(ByteSum(fixed, 0, kSize256K), 0);
        EXPECT_EQ(WordSum(fixed, 0), 0);
        break;
      case BlockPage::kCode:
        // No byte sum is asserted for this form, since the balance byte that brings it to 0
        // belongs to the block.
        EXPECT_EQ(WordSum(fixed, 0), 0);
        break;
    }
  }
}

// The old bytes in the expected lines come from the image in memory and the new ones from the
// file, so the text is held against what was really written.
TEST(RewriteChecksums, TextNamesEachChangedPlaceWithItsBytes) {
  ScratchDir dir;
  std::vector<std::uint8_t> image = BuildTestImage(Recipe(kForms[0]));
  image[kEditedByte] = 0x12;
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"--rewrite-checksums", "bios.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::uint8_t> fixed = ReadFileBytes(dir / "bios.bin");
  char line[128];
  std::snprintf(line, sizeof line, "checksum byte pair at 3FFFEh: %02X %02X -> %02X %02X\n",
                image[0x3FFFE], image[0x3FFFF], fixed[0x3FFFE], fixed[0x3FFFF]);
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  // This offset follows from the recipe of the word form; another layout of the test image would
  // move it.
  std::snprintf(line, sizeof line, "checksum word at 3E054h: %02X %02X -> %02X %02X\n",
                image[0x3E054], image[0x3E055], fixed[0x3E054], fixed[0x3E055]);
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 checksum places changed.\n"), std::string::npos);
}

// The first run corrects the edit; the second, in text, and the third, in JSON, must then find
// nothing to do.
TEST(RewriteChecksums, RightChecksumsLeaveTheFileAlone) {
  // With the pair alone (a tagged block), the pass gives what it found.
  ScratchDir dir;
  std::vector<std::uint8_t> image = BuildTestImage(Recipe(kForms[2]));
  image[kEditedByte] = 0x12;
  WriteFileBytes(dir / "bios.bin", image);
  ASSERT_EQ(RunTolvex({"--rewrite-checksums", "bios.bin"}, In(dir)).exit_status, 0);
  // Taken after the correcting run, as that run may itself replace the file.
  struct stat before {};
  ASSERT_EQ(stat((dir / "bios.bin").c_str(), &before), 0);
  const ToolRun again = RunTolvex({"--rewrite-checksums", "bios.bin"}, In(dir));
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out, "The checksums of bios.bin are right: none had to change.\n");
  struct stat after {};
  ASSERT_EQ(stat((dir / "bios.bin").c_str(), &after), 0);
  // Comparing bytes would not notice a rewrite with equal content; a file renamed over the old one
  // has another inode number.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the image is not replaced by an equal file";
  const json doc =
      json::parse(RunTolvex({"--json", "--rewrite-checksums", "bios.bin"}, In(dir)).out);
  EXPECT_TRUE(doc["changed"].empty());
  EXPECT_EQ(doc["image_changed"], false);
}

// Two kinds of refusal with their own status: 1 for a file that can't be changed, 2 for a command
// line that makes no sense.
TEST(RewriteChecksums, RefusedWhereNoChangeMayBeMade) {
  ScratchDir dir;
  const std::vector<std::uint8_t> foreign = PatternBytes(kSize128K, 9);
  WriteFileBytes(dir / "notes.bin", foreign);
  const ToolRun run = RunTolvex({"--rewrite-checksums", "notes.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("tolvex: notes.bin: can't change the image: "), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "notes.bin"), foreign);

  // A good image this time, so the status 2 can only come from the extra "/D".
  WriteFileBytes(dir / "bios.bin", BuildTestImage(Recipe(kForms[0])));
  const ToolRun words = RunTolvex({"--rewrite-checksums", "bios.bin", "/D"}, In(dir));
  EXPECT_EQ(words.exit_status, 2);
  EXPECT_NE(words.err.find("takes an image and no option words"), std::string::npos) << words.err;
  // Neither refusal may leave a work file behind.
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"bios.bin", "notes.bin"}));
}

}  // namespace
}  // namespace tolvex::test
