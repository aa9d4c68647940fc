// Which BIOS an image is, end to end on the real binary: the ID string at
// 1EC71h of the decoded System BIOS and the date 11 bytes before its end, in
// the --json listing's "bios".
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

constexpr std::size_t kIdPlace = 0x1EC71;
constexpr std::size_t kSystemBiosSize = 0x20000;

// A 128 KB System BIOS with the ID string (NUL-ended unless it is cut) and
// the date where the boards keep them.
Bytes SystemBios(const std::string& id, const std::string& date, bool nul_ended = true) {
  Bytes data(kSystemBiosSize, 0);
  std::copy(id.begin(), id.end(), data.begin() + kIdPlace);
  if (!nul_ended) std::fill(data.begin() + kIdPlace + id.size(), data.end() - 16, 'A');
  std::copy(date.begin(), date.end(), data.end() - 11);
  return data;
}

TestImageSpec WithSystemBios(Bytes data) {
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.system_bios_data = std::move(data);
  recipe.compress_system_bios = true;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  return recipe;
}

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
  none.system_bios = false;
  none.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  struct Case {
    const char* name;
    Bytes image;
    json bios;
  };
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

}  // namespace
}  // namespace tolvex::test
