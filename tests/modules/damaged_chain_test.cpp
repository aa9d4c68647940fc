// A chain module whose packed size (its header sum made to hold) carries
// its end past the area, past the file or past 4 GiB: every reader stops in
// front of it or shows it as it is, --verify names it a fault, and no add,
// release or microcode edit may close the chain up in front of it, which
// would leave it and the modules after it behind erased bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/hex_text.h"
#include "tests/modules/tool_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDamaged = 3;  // the EPA module, fourth in the chain

// OEM code, ACPI tables and the microcode module in front of the EPA
// module; a logo behind it.
TestImageSpec DamagedChainSpec() {
  TestImageSpec recipe = ModuleTestSpec();
  recipe.modules = {
      RomModule(0x4012, "OEM.BIN", PatternBytes(900, 1)),
      RomModule(0x4003, "ACPI.BIN", PatternBytes(700, 2)),
      RomModule(0x4001, "CPUCODE.BIN",
                JoinUpdates({MakeUpdate({.cpuid = 0x0652, .revision = 3}),
                             MakeUpdate({.cpuid = 0x0665, .flags = 0x04, .revision = 5})})),
      RomModule(0x4002, "EPA.BIN", PatternBytes(600, 3)),
      RomModule(0x4000, "LOGO.BIN", PatternBytes(500, 4)),
  };
  return recipe;
}

// The EPA module's packed size set to what the row gives, from the place
// the module has and its header size; the header sum holds.
using PackedSize = std::function<std::uint32_t(std::uint32_t at, std::uint8_t header_size,
                                               const TestImagePlaces& places)>;

struct SizeCase {
  const char* name;
  PackedSize packed_size;
  bool listed;  // /D still shows the module (it ends inside the file)
};

const SizeCase kSizes[] = {
    {"FFFFFFF0h", [](auto, auto, const auto&) { return 0xFFFFFFF0u; }, false},
    {"FFFFFFFFh, the end mark", [](auto, auto, const auto&) { return 0xFFFFFFFFu; }, false},
    {"7FFFFFFFh", [](auto, auto, const auto&) { return 0x7FFFFFFFu; }, false},
    {"an extent of 4 GiB",
     [](auto, std::uint8_t h, const auto&) {
       return static_cast<std::uint32_t>(0x100000000 - h - 3);
     },
     false},
    {"an end that wraps round to the chain start",
     [](std::uint32_t at, std::uint8_t h, const TestImagePlaces& p) {
       return static_cast<std::uint32_t>(0x100000000 - at - h - 3 + p.chain_start);
     },
     false},
    {"one byte past the end of the file",
     [](std::uint32_t at, std::uint8_t h, const auto&) { return kSize128K - at - h - 3 + 1; },
     false},
    {"one byte past the area end",
     [](std::uint32_t at, std::uint8_t h, const TestImagePlaces& p) {
       return p.area_end - at - h - 3 + 1;
     },
     true},
};

struct DamagedImage {
  ToolFixture f;
  std::uint32_t at = 0;  // the damaged module's header
};

void Damage(DamagedImage& d, const SizeCase& size) {
  d.f.recipe = DamagedChainSpec();
  const TestImagePlaces places = PlacesOf(d.f.recipe);
  d.at = places.module_offsets[kDamaged];
  Bytes raw = MakeModuleBytes(d.f.recipe.modules[kDamaged]);
  const std::uint8_t header_size = raw[0];
  StoreLe32(raw, 7, size.packed_size(d.at, header_size, places));
  unsigned sum = 0;
  for (std::size_t i = 2; i < std::size_t{header_size} + 2; ++i) sum += raw[i];
  raw[1] = static_cast<std::uint8_t>(sum);
  d.f.recipe.modules[kDamaged] = TestModule{.raw = raw};
  d.f.Build();
}

std::string Hex5(std::uint32_t value) { return HexDigits(value, 5) + "h"; }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DamagedChain, ReadersShowTheChainInFrontOfTheModule) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(size.name);
    DamagedImage d;
    Damage(d, size);

    const ToolRun listing = d.f.Run({"/D"});
    EXPECT_EQ(listing.exit_status, 0);
    for (const char* name : {"OEM.BIN", "ACPI.BIN", "CPUCODE.BIN"})
      EXPECT_TRUE(Has(listing.out, name)) << listing.out;
    EXPECT_EQ(Has(listing.out, "EPA.BIN"), size.listed) << listing.out;
    EXPECT_FALSE(Has(listing.out, "LOGO.BIN")) << listing.out;

    const ToolRun verify = RunIn(d.f.dir, {"--verify", kImageName});
    EXPECT_EQ(verify.exit_status, 1) << verify.out;
    EXPECT_TRUE(Has(verify.out, "fault:  module \"EPA.BIN\" at " + Hex5(d.at))) << verify.out;

    const ToolRun json = RunIn(d.f.dir, {"--json", kImageName});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["modules"].size(), size.listed ? 5u : 4u);  // with the System BIOS row
    EXPECT_EQ(doc["space"]["add_room"], 0) << json.out;
    EXPECT_EQ(d.f.Image(), d.f.before);
  }
}

// Every change that would remove a module in front of the damaged one, or
// add behind it, is refused as the add is, and the image stays as it was.
TEST(DamagedChain, NoChangeLosesTheModule) {
  struct Change {
    const char* name;
    std::vector<std::string> args;  // after the image name; "--" ones before it
    const char* refusal;
  };
  const Change changes[] = {
      {"plain add", {"/oem3", "new.bin", "/err"}, "nothing added"},
      {"release of the module in front", {"/cpucode", "release", "/err"}, "nothing released"},
      {"release of the first module", {"/oem0", "release", "/err"}, "nothing released"},
      {"replacement of an earlier module", {"/acpi", "new.bin", "/err"}, "nothing added"},
      {"replacement of the module in front", {"/cpucode", "new.bin", "/err"}, "nothing added"},
      {"an update removed", {"--microcode-remove", "0652"}, "nothing added"},
      {"an update added", {"--microcode-add", "updates.bin"}, "nothing added"},
  };
  for (const SizeCase& size : kSizes) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(size.name) + ", " + change.name);
      DamagedImage d;
      Damage(d, size);
      d.f.Put("new.bin", PatternBytes(400, 9));
      d.f.Put("updates.bin", JoinUpdates({MakeUpdate({.cpuid = 0x0A51, .revision = 2})}));
      std::vector<std::string> args = change.args;
      if (args[0].rfind("--", 0) == 0)
        args.push_back(kImageName);
      else
        args.insert(args.begin(), kImageName);
      const ToolRun run = RunIn(d.f.dir, args);
      EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
      const std::string refusal =
          "unknown data at " + Hex5(d.at) + " after the last module: " + change.refusal;
      EXPECT_TRUE(Has(run.out, refusal)) << run.out << run.err;
      EXPECT_EQ(d.f.Image(), d.f.before);
    }
  }
}

}  // namespace
}  // namespace tolvex::test
