// Which BIOS an image is, end to end on the real binary: the ID string at
// 1EC71h of the decoded System BIOS and the date 11 bytes before its end, in
// the --json listing's "bios" and the headings of --verify and --diff.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The string has 5007 bytes from here to the end of a 128 KB System BIOS (20000h - 1EC71h =
// 138Fh).
constexpr std::size_t kIdPlace = 0x1EC71;
constexpr std::size_t kSystemBiosSize = 0x20000;

// A 128 KB System BIOS with the ID string (NUL-ended unless it is cut) and
// the date where the boards keep them.
Bytes SystemBios(const std::string& id, const std::string& date, bool nul_ended = true) {
  // The zero fill is what ends the ID string with a NUL, so nothing has to write one.
  Bytes data(kSystemBiosSize, 0);
  std::copy(id.begin(), id.end(), data.begin() + kIdPlace);
  // Text now runs on from the ID string up to 16 bytes before the end, 4991 bytes in all counted
  // from the string's start. The zeros after it remain, so a reader that looked for a NUL without
  // a limit would still find one.
  if (!nul_ended) std::fill(data.begin() + kIdPlace + id.size(), data.end() - 16, 'A');
  // The date may have at most 11 characters, or the copy would run past the end. "08/24/99" takes
  // eight and leaves three zero bytes.
  std::copy(date.begin(), date.end(), data.end() - 11);
  return data;
}

// Builds the recipe around the given System BIOS, stored compressed, so the tool has to decode it
// before it can find the string or the date.
TestImageSpec WithSystemBios(Bytes data) {
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.system_bios_data = std::move(data);
  recipe.compress_system_bios = true;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  return recipe;
}

// A bad status is recorded but does not stop the helper; if the output is no JSON, parse throws
// and the test fails there.
json JsonListing(const Bytes& image) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"--json", "bios.bin"}, PlainRunIn(dir));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return json::parse(run.out);
}

TEST(Identify, JsonListingSaysWhichBiosItIs) {
  const std::string id = "2A69KG0C-00 TWIN BOARD V1.2";
  Bytes damaged = BuildTestImage(WithSystemBios(SystemBios(id, "08/24/99")));
  damaged[0x40] ^= 0x5A;  // inside the System BIOS's packed data
  TestImageSpec none;
  // The image then has a module but no System BIOS at all, so even the size is null.
  none.system_bios = false;
  none.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  // bios is the whole object expected under "bios", not just the fields a case is about.
  struct Case {
    const char* name;
    Bytes image;
    json bios;
  };
  // Each figure stands alone: a bad ID string leaves the date readable and the reverse, and packed
  // data that doesn't decode still has its size. The short System BIOS, 8000h bytes, ends before
  // 1EC71h. The literal with \x07 is in two pieces because B and E are hex digits and would
  // otherwise become part of the escape.
  const Case cases[] = {
      {"id_and_date",
       BuildTestImage(WithSystemBios(SystemBios(id, "08/24/99"))),
       {{"id", id}, {"date", "08/24/99"}, {"system_bios_size", kSystemBiosSize}}},
      {"id_not_nul_ended",
       BuildTestImage(WithSystemBios(SystemBios(id, "12/31/01", false))),
       {{"id", nullptr}, {"date", "12/31/01"}, {"system_bios_size", kSystemBiosSize}}},
      {"no_date_shape",
       BuildTestImage(WithSystemBios(SystemBios(id, "8/24/1999"))),
       {{"id", id}, {"date", nullptr}, {"system_bios_size", kSystemBiosSize}}},
      {"unprintable_id",
       BuildTestImage(WithSystemBios(SystemBios("ID\x07"
                                                "BELL",
                                                "08/24/99"))),
       {{"id", nullptr}, {"date", "08/24/99"}, {"system_bios_size", kSystemBiosSize}}},
      {"short_system_bios",
       BuildTestImage(WithSystemBios(PatternBytes(0x8000, 1))),
       {{"id", nullptr}, {"date", nullptr}, {"system_bios_size", 0x8000}}},
      {"does_not_decode",
       damaged,
       {{"id", nullptr}, {"date", nullptr}, {"system_bios_size", kSystemBiosSize}}},
      {"no_system_bios",
       BuildTestImage(none),
       {{"id", nullptr}, {"date", nullptr}, {"system_bios_size", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonListing(c.image)["bios"], c.bios);
  }
}

// --verify and --diff name each image's BIOS in their heading and documents.
TEST(Identify, VerifyAndDiffHeadingsShowTheIdString) {
  const std::string id_a = "2A69KG0C-00 TWIN BOARD V1.2";
  // Differs from the first only in its last character, so swapped or repeated headings would show.
  const std::string id_b = "2A69KG0C-00 TWIN BOARD V1.3";
  ScratchDir dir;
  WriteFileBytes(dir / "a.bin", BuildTestImage(WithSystemBios(SystemBios(id_a, "08/24/99"))));
  WriteFileBytes(dir / "b.bin", BuildTestImage(WithSystemBios(SystemBios(id_b, "09/01/99"))));
  const ToolOptions options = PlainRunIn(dir);

  const ToolRun verify = RunTolvex({"--verify", "a.bin"}, options);
  // Takes the first line with its newline; what --verify reports below it is not compared.
  EXPECT_EQ(verify.out.substr(0, verify.out.find('\n') + 1), "a.bin: " + id_a + "\n") << verify.out;
  const json verify_doc = json::parse(RunTolvex({"--json", "--verify", "a.bin"}, options).out);
  EXPECT_EQ(verify_doc["bios"]["id"], id_a);
  EXPECT_EQ(verify_doc["bios"]["date"], "08/24/99");

  const ToolRun diff = RunTolvex({"--diff", "a.bin", "b.bin"}, options);
  // Status 1 here means that the images differ, not that the run failed.
  EXPECT_EQ(diff.exit_status, 1);
  // The inner find gives the first newline and the outer one searches from the character after it,
  // so the substring is exactly the first two lines.
  EXPECT_EQ(diff.out.substr(0, diff.out.find("\n", diff.out.find('\n') + 1) + 1),
            "A: a.bin (262144 bytes): " + id_a + "\nB: b.bin (262144 bytes): " + id_b + "\n")
      << diff.out;
  const json diff_doc = json::parse(RunTolvex({"--json", "--diff", "a.bin", "b.bin"}, options).out);
  EXPECT_EQ(diff_doc["a"]["bios"]["id"], id_a);
  EXPECT_EQ(diff_doc["b"]["bios"]["id"], id_b);
  EXPECT_EQ(diff_doc["b"]["bios"]["date"], "09/01/99");
  EXPECT_EQ(diff_doc["b"]["bios"]["system_bios_size"], kSystemBiosSize);
}

}  // namespace
}  // namespace tolvex::test
