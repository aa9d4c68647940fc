// Adds of each payload kind through the real tool: the module that lands in
// the image, its stored name, the listing, and the work files left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/convert/convert_text.h"
#include "tests/modules/tool_fixture.h"
#include "tests/support/convert_files.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An "MZ" program whose header is `paragraphs` x 16 bytes.
Bytes MakeExecutable(std::uint16_t paragraphs, std::size_t code_bytes) {
  // With 0x20 paragraphs the header takes 512 bytes, the length that the stripping case below
  // expects to be cut from the front.
  Bytes exe = PatternBytes(paragraphs * 16u + code_bytes, 9);
  exe[0] = 'M';
  exe[1] = 'Z';
  // An MZ header keeps its own length at offset 8, counted in 16-byte paragraphs. A tool that
  // strips the header finds the start of the code from this word.
  StoreLe16(exe, 8, paragraphs);
  return exe;
}

// A 16-colour BMP, 16 x 8 pixels, bottom-up rows of 8 bytes.
Bytes MakeBmp16() {
  constexpr std::uint32_t kWidth = 16, kHeight = 8, kRow = 8;
  // File header, info header and sixteen 4-byte palette entries: 14 + 40 + 64 = 118. With 64 pixel
  // bytes the file is 182 bytes long. Sixteen pixels of 4 bits fill 8 bytes, a multiple of four,
  // so the rows need no padding.
  constexpr std::uint32_t kData = 14 + 40 + 16 * 4;
  Bytes bmp(kData + kRow * kHeight, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  StoreLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  StoreLe32(bmp, 10, kData);
  StoreLe32(bmp, 14, 40);
  StoreLe32(bmp, 18, kWidth);
  // A positive height is what marks the rows as stored bottom-up.
  StoreLe32(bmp, 22, kHeight);
  StoreLe16(bmp, 26, 1);
  StoreLe16(bmp, 28, 4);
  for (std::uint32_t i = 0; i < 16; ++i) {
    // The palette starts at 54, right after the two headers. An entry is blue, green, red and a
    // reserved byte, which stays 0; entry 15 becomes 240, 15, 105. The colours differ from one
    // another, so a mixed-up palette shows.
    bmp[54 + 4 * i] = static_cast<std::uint8_t>(i * 16);
    bmp[55 + 4 * i] = static_cast<std::uint8_t>(255 - i * 16);
    bmp[56 + 4 * i] = static_cast<std::uint8_t>(i * 7);
  }
  for (std::uint32_t i = 0; i < kRow * kHeight; ++i)
    bmp[kData + i] = static_cast<std::uint8_t>((i * 0x37) & 0xFF);
  return bmp;
}

Bytes Converted(const Bytes& input, bool bitmap, BitmapMode mode = BitmapMode::kLogo,
                std::uint8_t options = 0) {
  ScratchDir work;
  WriteFileBytes(work / "in", input);
  const std::string out = (work / "out").string();
  if (bitmap)
    ConvertBitmapFile((work / "in").string(), out, mode, options);
  else
    EXPECT_TRUE(ConvertTextFile((work / "in").string(), out).ok);
  return ReadFileBytes(out);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct AddCase {
  const char* name;
  std::vector<std::string> args;  // after the image name
  std::string file;
  Bytes content;
  std::uint16_t module_id;
  std::string listing;  // the listing's item name
  // Turns the content of the user's file into the bytes the decoded module must hold; it is Same
  // where the file is stored as it is.
  std::function<Bytes(const Bytes&)> expected;
};

Bytes Same(const Bytes& b) { return b; }

TEST(Add, EachPayloadKindBecomesItsModule) {
  const Bytes rom = MakeOptionRom(4, 0x1A2B, 0x0101);
  const Bytes exe = MakeExecutable(0x20, 3000);
  // An LZH header has its method name at offset 2, so two characters followed by -lh5- imitate
  // one. Under /mib the text must still be converted, not inserted as a ready-made module.
  Bytes mib_like_module = Text("xx-lh5- this text only looks like a module\n");
  // The same program is used twice: /oem1 drops the 512 header bytes and keeps 3000, while
  // /orvflash stores all 3512. For /other the ID comes from the argument, and 8000:0 is listed
  // padded as 8000:0000.
  const std::vector<AddCase> cases = {
      {"option_rom", {"/oem0", "card.rom"}, "card.rom", rom, 0x4012, "OEM0 CODE", Same},
      {"other_with_id",
       {"/other", "8000:0", "blob.bin"},
       "blob.bin",
       PatternBytes(5000, 3),
       0x8000,
       "Other(8000:0000)",
       Same},
      {"executable_stripped",
       {"/oem1", "tool.exe"},
       "tool.exe",
       exe,
       0x4013,
       "OEM1 CODE",
       [](const Bytes& b) { return Bytes(b.begin() + 512, b.end()); }},
      {"orvflash_stored_whole",
       {"/orvflash", "flash.exe"},
       "flash.exe",
       exe,
       0x4026,
       "Flash ROM",
       Same},
      {"mib_text",
       {"/mib", "notes.txt"},
       "notes.txt",
       Text("first line\n\tsecond\n"),
       0x400F,
       "MIB ROM",
       [](const Bytes& b) { return Converted(b, false); }},
      {"mib_converts_what_looks_like_a_module",
       {"/mib", "odd.txt"},
       "odd.txt",
       mib_like_module,
       0x400F,
       "MIB ROM",
       [](const Bytes& b) { return Converted(b, false); }},
      {"logo_bitmap",
       {"/logo", "pic.bmp"},
       "pic.bmp",
       MakeBmp16(),
       0x4000,
       "LOGO BitMap",
       [](const Bytes& b) { return Converted(b, true, BitmapMode::kLogo, 0x00); }},
      {"epa1_bitmap",
       {"/epa1", "pic.bmp"},
       "pic.bmp",
       MakeBmp16(),
       0x4010,
       "EPA1 ROM",
       [](const Bytes& b) { return Converted(b, true, BitmapMode::kEpa, 0x00); }},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    // A module of another ID is already there, so the add has to keep it and put the new one
    // behind it, at index 1.
    f.recipe.modules = {RomModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1111, 0x2222))};
    f.Build();
    f.Put(c.file, c.content);
    const ToolRun run = f.Run(c.args);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Adding " + c.file + " "), std::string::npos) << run.out;

    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    // ASSERT, because the lines below index chain[1].
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].module_id, c.module_id);
    // The stored name is that of the user's file even when the payload was stripped or converted
    // through a work file.
    EXPECT_EQ(chain[1].header.name, c.file);
    EXPECT_EQ(DecodeModuleAt(f.Image(), chain[1].offset), c.expected(c.content));

    // The user's file is untouched and no stripping or conversion file stays.
    EXPECT_EQ(ReadFileBytes(f.dir / c.file), c.content);
    for (const char* work : {"FILE_TEM.STV", "FILE_BUF.STV", "OrvanBmp.bmp", "OrvanMIB.doc"})
      EXPECT_FALSE(std::filesystem::exists(f.dir / work)) << work;

    const ToolRun listing = f.Run({"/D"});
    EXPECT_NE(listing.out.find(c.listing), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(c.file), std::string::npos) << listing.out;
  }
}

TEST(Add, ReadyMadeModuleIsInsertedUnchanged) {
  ToolFixture f;
  f.Build();
  // The name inside the module differs from the file name logo.lzh, so a module that was packed
  // again or renamed would not match.
  const Bytes module = MakeModuleBytes(RomModule(0x4000, "SPLASH.BMP", PatternBytes(3000, 5)));
  f.Put("logo.lzh", module);
  const ToolRun run = f.Run({"/logo", "logo.lzh"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("Combine logo.lzh file to bios.bin...\n"), std::string::npos) << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  // Compares the packed bytes as they lie in the image, not the decoded content, so the module's
  // header is covered too.
  EXPECT_TRUE(std::equal(module.begin(), module.end(), after.begin() + chain[0].offset));
}

TEST(Add, ReplacementRemovesEveryModuleOfTheIdAndMovesFollowersDown) {
  ToolFixture f;
  // The two modules of ID 0x4000 stand apart, first and third, so removing just one, or just
  // neighbours, fails the test.
  f.recipe.modules = {RomModule(0x4000, "OLD1.BMP", PatternBytes(2000, 1)),
                      RomModule(0x4080, "VIDEO.ROM", MakeOptionRom(4, 0x1111, 0x2222)),
                      RomModule(0x4000, "OLD2.BMP", PatternBytes(900, 2)),
                      RomModule(0x4012, "HOOK.BIN", PatternBytes(700, 3))};
  f.Build();
  const Bytes fresh = PatternBytes(1500, 7);
  f.Put("new.bin", fresh);
  const ToolRun run = f.Run({"/logo", "new.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  // Four modules less two removed plus one added. The two survivors keep their order and the new
  // module goes to the end instead of into the place of an old one.
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].header.name, "VIDEO.ROM");
  EXPECT_EQ(chain[1].header.name, "HOOK.BIN");
  EXPECT_EQ(chain[2].module_id, 0x4000);
  EXPECT_EQ(DecodeModuleAt(after, chain[2].offset), fresh);
}

TEST(Add, EmptyFileIsNoModuleAndRemovesNothing) {
  ToolFixture f;
  // Has the ID that /oem0 replaces, so a removal made before the empty file is noticed would
  // change the image.
  f.recipe.modules = {RomModule(0x4012, "HOOK.BIN", PatternBytes(700, 3))};
  f.Build();
  f.Put("empty.bin", {});
  const ToolRun run = f.Run({"/oem0", "empty.bin", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("!!! Combine OEM0 have some error."), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

struct BadModuleCase {
  const char* name;
  // Edits a well-formed module in place, so that one check at a time can be aimed at.
  std::function<void(Bytes&)> damage;
  // A piece of the message, enough to tell which check refused the module.
  const char* reason;
};

TEST(Add, ReadyMadeModuleIsCheckedBeforeAnythingIsRemoved) {
  const std::vector<BadModuleCase> cases = {
      {"header_sum_wrong", [](Bytes& m) { m[1] ^= 0x55; }, "header sum"},
      {"unknown_method",
       [](Bytes& m) {
         m[5] = '6';
         // Byte 1 is the header's checksum. It grows by '6' - '0' = 6 to match a method digit that
         // was '0', so that the method is refused and not the sum.
         m[1] = static_cast<std::uint8_t>(m[1] + '6' - '0');
       },
       "method"},
      {"file_shorter_than_extent", [](Bytes& m) { m.resize(m.size() - 2); }, "shorter"},
      {"foreign_archive_with_a_date_as_id",
       [](Bytes& m) {
         StoreLe16(m, 17, 0x2F41);  // a date in the time-stamp word
         unsigned sum = 0;
         // The sum covers the header from byte 2 on, as many bytes as m[0] says, and its low eight
         // bits are kept. It is made again here so that the odd ID is the one thing wrong.
         for (std::size_t i = 2; i < m[0] + 2u; ++i) sum += m[i];
         m[1] = static_cast<std::uint8_t>(sum);
       },
       "module ID"},
      {"header_shorter_than_its_name", [](Bytes& m) { m[21] = 200; }, "name"},
  };
  for (const BadModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    // Shares its ID with the new module, so a replacement would remove it. The image comparison at
    // the end fails if that happens before the new module has been checked.
    f.recipe.modules = {RomModule(0x4000, "OLD.BMP", PatternBytes(2000, 1))};
    f.Build();
    Bytes module = MakeModuleBytes(RomModule(0x4000, "NEW.BMP", PatternBytes(500, 4)));
    c.damage(module);
    f.Put("new.lzh", module);
    const ToolRun run = f.Run({"/logo", "new.lzh", "/err"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("new.lzh is not a usable module"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
    EXPECT_EQ(f.Image(), f.before);
  }
}

}  // namespace
}  // namespace tolvex::test
