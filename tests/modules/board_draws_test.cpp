// What the board will do with an added logo, as far as its image tells: a
// 256-colour full-screen logo on a board whose code never sets a VESA mode
// is refused (its board draws stripes), and a picture for an image without
// any of its family gets a notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pixel indices cycle through the palette, so each one stays inside it: 40 colours at 8 bits,
// 16 otherwise. An 8-bit picture of 24 x 6 has 144 pixels, enough to use all 40 colours, which is
// more than a 16-colour picture can hold.
BmpSpec Bmp(std::uint16_t bits, std::uint32_t width, std::uint32_t height) {
  BmpSpec recipe{.width = width,
                 .height = height,
                 .bits = bits,
                 .colours = DistinctColours(bits == 8 ? 40 : 16)};
  for (std::uint32_t i = 0; i < width * height; ++i)
    recipe.pixels.push_back(static_cast<std::uint8_t>(i % (bits == 8 ? 40 : 16)));
  return recipe;
}

// A 16-colour 8 x 2 LogoBitmap, or a 256-colour one.
Bytes OwnLogo(bool colours_256) {
  Bytes b = {'Q', 'Z', 'B', 'M', 8, 0, 2, 0};
  // resize() takes the total length, so the 8 bytes already written are counted in. The 16 pixels
  // then take one byte each with 256 colours, or half a byte each with 16.
  b.resize(8 + (colours_256 ? 16 : 8), 0x33);
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  // Three bytes per palette entry: 256 x 3 = 768 or 16 x 3 = 48. The whole logo comes to 8 + 16 +
  // 4 + 768 = 796 bytes, or 8 + 8 + 4 + 48 = 68.
  b.resize(b.size() + (colours_256 ? 768 : 48), 0x12);
  return b;
}

// Puts the image name where the command line needs it: first, or second when the list starts with
// a long option. {"--force", "/logo", "pic.bmp"} becomes --force, image, /logo, pic.bmp. The list
// must not be empty, because front() is read, and only one leading long option is stepped over.
// The vector is taken by value, so the caller's list keeps its contents.
ToolRun RunWith(const ToolFixture& f, std::vector<std::string> args) {
  args.insert(args.begin() + (args.front().rfind("--", 0) == 0 ? 1 : 0), kImageName);
  // NO_COLOR asks for output without colour codes, which would otherwise break the exact text
  // searches in the tests.
  return RunTolvex(args, {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
}

// Matched as one piece, final newline included. It names pic.bmp and bios.bin, so a test that uses
// it has to give its files those names.
const std::string kRefusal =
    "pic.bmp has 256 colours, but the code of bios.bin never sets a VESA graphics mode (no mov "
    "ax,4F02h), which a 256-colour full-screen logo needs: its board would draw stripes. Make a "
    "16-colour BMP, for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp (--force "
    "adds it all the same)\n";

// Where a case places the bytes of the VESA call. kPlain adds them nowhere, and kVesaInOtherModule
// places them where they must not count.
enum class Code { kPlain, kVesaInSystemBios, kVesaInXgroup, kVesaInOldXgroup, kVesaInOtherModule };

struct DrawCase {
  const char* name;
  Code code;
  std::vector<std::string> args;  // after the image name; a leading long option before it
  std::uint16_t bits = 8;
  bool own_256_logo = false;
  // Whether the refusal text is expected. It does not settle the exit status alone, since that
  // also depends on "/err" being among the arguments.
  bool refused = false;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class BoardDrawsTest : public ::testing::TestWithParam<DrawCase> {};

// Builds an image with the VESA bytes where the case wants them, adds the picture, then checks
// exit status, messages and image. A refused case must leave the image untouched; any other must
// end with a valid changed image that has the logo last in its chain.
TEST_P(BoardDrawsTest, A256ColourLogoNeedsAVesaCall) {
  const DrawCase& c = GetParam();
  ToolFixture f;
  const Bytes code = VesaSystemBiosData();
  if (c.code == Code::kVesaInSystemBios) f.recipe.system_bios_data = code;
  if (c.code == Code::kVesaInXgroup)
    f.recipe.modules.push_back(RomModule(0x407F, "XGROUP.BIN", code));
  if (c.code == Code::kVesaInOldXgroup)
    f.recipe.modules.push_back(MakeTestModule(0x4100, "XGROUP.BIN", code, true));
  // Only the board's own code counts, not an option ROM that holds the bytes.
  if (c.code == Code::kVesaInOtherModule)
    f.recipe.modules.push_back(RomModule(0x4012, "OEM.BIN", code));
  if (c.own_256_logo) f.recipe.modules.push_back(MakeTestModule(0x4000, "OWN.BIN", OwnLogo(true)));
  // The recipe has to be complete by now, because the image is made from it here; a module pushed
  // later would be missing from the file the tool reads.
  f.Build();
  f.Put("pic.bmp", MakeBmp(Bmp(c.bits, 24, 6)));
  const ToolRun run = RunWith(f, c.args);
  // Looks at the first argument only, which is also the one place where RunWith() allows a long
  // option before the image name.
  const bool force = c.args.front() == "--force";
  const bool err = std::find(c.args.begin(), c.args.end(), "/err") != c.args.end();
  // The condition groups as (refused && err) ? 1 : 0, so a refusal without "/err" is expected to
  // exit with 0.
  EXPECT_EQ(run.exit_status, c.refused && err ? 1 : 0) << run.out << run.err;
  EXPECT_EQ(run.out.find(kRefusal) != std::string::npos, c.refused) << run.out;
  const std::string forced_notice =
      "Notice: the code of bios.bin never sets a VESA graphics mode (no mov ax,4F02h); its board "
      "may draw stripes for the 256-colour pic.bmp (--force)\n";
  // Comparing two booleans also checks that the notice is absent where it is not due. Code in an
  // option ROM is left out of the exceptions on purpose: it does not excuse the board, so forcing
  // such a case would still call for the notice.
  EXPECT_EQ(run.out.find(forced_notice) != std::string::npos,
            force && c.code != Code::kVesaInSystemBios && c.code != Code::kVesaInXgroup &&
                c.code != Code::kVesaInOldXgroup && c.bits == 8 && !c.own_256_logo)
      << run.out;
  if (c.refused) {
    EXPECT_EQ(f.Image(), f.before);
    // Leaves before CheckChangedImage(), which is meant for an image that the add has altered.
    return;
  }
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  // A fatal check, because back() on an empty chain would be undefined behaviour.
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back().module_id, 0x4000);
}

// Rows that stop early take the defaults of DrawCase: 8 bits, no logo of their own, not refused.
// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Boards, BoardDrawsTest,
    ::testing::Values(
        DrawCase{"no_vesa_call_refuses_256_colours",
                 Code::kPlain,
                 {"/logo", "pic.bmp", "/err"},
                 8,
                 false,
                 true},
        DrawCase{"refused_without_err_too", Code::kPlain, {"/logo", "pic.bmp"}, 8, false, true},
        DrawCase{"an_option_rom_holding_the_bytes_is_no_board_code",
                 Code::kVesaInOtherModule,
                 {"/logo", "pic.bmp", "/err"},
                 8,
                 false,
                 true},
        DrawCase{"forced", Code::kPlain, {"--force", "/logo", "pic.bmp", "/err"}},
        DrawCase{"call_in_the_system_bios", Code::kVesaInSystemBios, {"/logo", "pic.bmp", "/err"}},
        DrawCase{"call_in_an_xgroup_module", Code::kVesaInXgroup, {"/logo", "pic.bmp", "/err"}},
        DrawCase{"call_in_a_compressed_older_xgroup_module",
                 Code::kVesaInOldXgroup,
                 {"/logo", "pic.bmp", "/err"}},
        DrawCase{"sixteen_colours_need_no_call", Code::kPlain, {"/logo", "pic.bmp", "/err"}, 4},
        DrawCase{"own_256_colour_logo", Code::kPlain, {"/logo", "pic.bmp", "/err"}, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal without "/err" still counts in the document: "ok" is false.
TEST(BoardDrawsTest, TheRefusalIsAFailedResultInJson) {
  ToolFixture f;
  f.Build();
  f.Put("pic.bmp", MakeBmp(Bmp(8, 24, 6)));
  const ToolRun run = RunWith(f, {"--json", "/logo", "pic.bmp"});
  const auto doc = nlohmann::json::parse(run.out);
  // Fatal, so that the lines below never index a missing result.
  ASSERT_EQ(doc["results"].size(), 1u) << run.out;
  EXPECT_FALSE(doc["results"][0]["ok"].get<bool>());
  // The JSON message is the console text without its final newline, which substr() cuts off.
  EXPECT_EQ(doc["results"][0]["message"], kRefusal.substr(0, kRefusal.size() - 1));
  EXPECT_FALSE(doc["image_changed"].get<bool>());
  EXPECT_EQ(f.Image(), f.before);
}

// One image and one add: the modules already present, the option that takes the picture, and the
// notice expected from that pair.
struct FamilyCase {
  const char* name;
  std::vector<TestModule> own;
  std::string option;
  std::string notice;  // empty: none
};

// An EPA logo does not count as a full-screen one, nor the other way round, while 0x4000 and
// 0x4011 belong to the same family, so either of them silences the notice for "/logo".
TEST(BoardDrawsTest, AFirstPictureOfItsFamilyGetsANotice) {
  const std::vector<FamilyCase> cases = {
      {"no_logo_at_all",
       {},
       "/logo",
       "Notice: bios.bin had no full-screen logo module; its board may not show one, pic.bmp "
       "included\n"},
      {"only_an_epa_logo",
       {MakeTestModule(0x4002, "EPA.BIN", OwnLogo(false))},
       "/logo",
       "Notice: bios.bin had no full-screen logo module; its board may not show one, pic.bmp "
       "included\n"},
      {"no_epa_logo",
       {MakeTestModule(0x4000, "OWN.BIN", OwnLogo(false))},
       "/epa",
       "Notice: bios.bin had no EPA logo module; its board may not show one, pic.bmp included\n"},
      {"own_logo_replaced", {MakeTestModule(0x4000, "OWN.BIN", OwnLogo(false))}, "/logo", ""},
      {"another_logo_of_the_family",
       {MakeTestModule(0x4011, "OWN.BIN", OwnLogo(false))},
       "/logo",
       ""},
      {"not_a_picture_kind", {}, "/oem0", ""},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = c.own;
    f.Build();
    // Four bits per pixel keep the 256-colour rule out of these cases, so each add is expected to
    // succeed.
    f.Put("pic.bmp", MakeBmp(Bmp(4, 24, 6)));
    const ToolRun run = RunWith(f, {c.option, "pic.bmp", "/err"});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    // Searches for the shared start of both notices, so a notice about the wrong family is caught
    // even in a case that expects none.
    EXPECT_EQ(run.out.find("Notice: bios.bin had no") != std::string::npos, !c.notice.empty())
        << run.out;
    if (!c.notice.empty()) {
      EXPECT_NE(run.out.find(c.notice), std::string::npos) << run.out;
    }
    CheckChangedImage(f.recipe, f.before, f.Image());
  }
}

// A finished logo module handed to /logo is held to the same rule as a BMP:
// its decoded picture tells its colours.
TEST(BoardDrawsTest, AReadyMadeLogoModuleNeedsAVesaCallToo) {
  struct ReadyCase {
    const char* name;
    bool vesa_call;
    bool colours_256;
    bool own_256_logo;
    bool force;
    bool refused;
  };
  const ReadyCase cases[] = {
      {"no_vesa_call_refuses_256_colours", false, true, false, false, true},
      {"call_in_the_system_bios", true, true, false, false, false},
      {"sixteen_colours_need_no_call", false, false, false, false, false},
      {"own_256_colour_logo", false, true, true, false, false},
      {"forced", false, true, false, true, false},
  };
  const std::string refusal =
      "logo.lzh has 256 colours, but the code of bios.bin never sets a VESA graphics mode (no "
      "mov ax,4F02h), which a 256-colour full-screen logo needs: its board would draw stripes. "
      "Make a 16-colour BMP, for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp "
      "(--force adds it all the same)\n";
  const std::string forced_notice =
      "Notice: the code of bios.bin never sets a VESA graphics mode (no mov ax,4F02h); its board "
      "may draw stripes for the 256-colour logo.lzh (--force)\n";
  for (const ReadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    if (c.vesa_call) f.recipe.system_bios_data = VesaSystemBiosData();
    if (c.own_256_logo)
      f.recipe.modules.push_back(MakeTestModule(0x4000, "OWN.BIN", OwnLogo(true)));
    f.Build();
    // Wraps the logo into complete module bytes, kept in a variable because the last check looks
    // for the same bytes inside the image.
    const Bytes module =
        MakeModuleBytes(MakeTestModule(0x4000, "NEW.BIN", OwnLogo(c.colours_256), true));
    f.Put("logo.lzh", module);
    std::vector<std::string> args = {"/logo", "logo.lzh", "/err"};
    // The option goes to the very front, where RunWith() recognises it and puts the image name
    // after it.
    if (c.force) args.insert(args.begin(), "--force");
    const ToolRun run = RunWith(f, args);
    // Every run here passes "/err", so the status follows from the refusal alone.
    EXPECT_EQ(run.exit_status, c.refused ? 1 : 0) << run.out << run.err;
    EXPECT_EQ(run.out.find(refusal) != std::string::npos, c.refused) << run.out;
    EXPECT_EQ(run.out.find(forced_notice) != std::string::npos, c.force) << run.out;
    if (c.refused) {
      EXPECT_EQ(f.Image(), f.before);
      // Goes on to the next case; a return here would skip the rest of the table.
      continue;
    }
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back().module_id, 0x4000);
    // Inserted as it is.
    const Bytes image = f.Image();
    // Finding the module as one unbroken run of bytes shows that it was neither repacked nor given
    // a new header.
    EXPECT_TRUE(std::search(image.begin(), image.end(), module.begin(), module.end()) !=
                image.end());
  }
}

// A notice about what the board will do is said only when the add goes
// through: an add that then finds no room leaves the board as it was.
TEST(BoardDrawsTest, BoardNoticesAreSaidOnlyWhenTheAddGoesThrough) {
  constexpr std::uint32_t kArea = 0x1E000 - 0x10000;     // chain_start to area_end
  // The 8 is the length of the name "FILL.BIN", so a filler with a longer or shorter name needs
  // this sum changed.
  constexpr std::uint32_t kFillerOverhead = 27 + 8 + 1;  // a stored "FILL.BIN"
  const std::string first_notice =
      "Notice: bios.bin had no full-screen logo module; its board may not show one, pic.bmp "
      "included\n";
  const std::string forced_notice =
      "Notice: the code of bios.bin never sets a VESA graphics mode (no mov ax,4F02h); its board "
      "may draw stripes for the 256-colour pic.bmp (--force)\n";
  struct NoticeCase {
    const char* name;
    bool full;  // fewer bytes free than any module header takes
    std::uint16_t bits;
  };
  const NoticeCase cases[] = {
      {"room_16_colours", false, 4},
      {"no_room_16_colours", true, 4},
      {"room_256_colours_forced", false, 8},
      {"no_room_256_colours_forced", true, 8},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    // The area is 0xE000 = 57344 bytes. A full case stores 57344 - 36 - 24 = 57284 bytes of data,
    // so the filler module takes 57320 and leaves 24 free, less than the 27 bytes a module needs
    // besides its name and last byte.
    const std::uint32_t filler = c.full ? kArea - kFillerOverhead - 24 : 4000;
    // The filler's id is not a logo id, so the image still counts as having no full-screen logo
    // and the first-logo notice stays due.
    f.recipe.modules = {RomModule(0x4013, "FILL.BIN", PatternBytes(filler, 2))};
    f.Build();
    f.Put("pic.bmp", MakeBmp(Bmp(c.bits, 24, 6)));
    // "--force" is given in the 16-colour cases too, which shows that the option by itself does
    // not bring the forced notice.
    const ToolRun run = RunWith(f, {"--force", "/logo", "pic.bmp", "/err"});
    const bool no_room =
        run.out.find("bios.bin have not enough space for adding ROM.") != std::string::npos;
    // Also guards the filler sum: if the area or the overhead changed, a case meant to be full
    // might find room and would fail here.
    EXPECT_EQ(no_room, c.full) << run.out;
    EXPECT_EQ(run.exit_status, c.full ? 1 : 0) << run.out << run.err;
    EXPECT_EQ(run.out.find(first_notice) != std::string::npos, !c.full) << run.out;
    EXPECT_EQ(run.out.find(forced_notice) != std::string::npos, !c.full && c.bits == 8) << run.out;
    if (c.full) {
      EXPECT_EQ(f.Image(), f.before);
    } else {
      CheckChangedImage(f.recipe, f.before, f.Image());
    }
  }
}

}  // namespace
}  // namespace tolvex::test
