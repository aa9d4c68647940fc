// The System BIOS modes end to end on twins of both layouts: the BIOS ID
// string written, a module that grows, the refusals (another size, no room,
// no ID string, an ID too long) with the image as it was, and the run
// options --dry-run, --backup and --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/system_bios_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// A twin of each layout and generation: the System BIOS in front of the
// chain (XGROUP 407Fh and 4100h) and above the area with the chain at 0.
constexpr const char* kInFront407F = "image-002";
constexpr const char* kInFront4100 = "image-005";
constexpr const char* kAboveArea4100 = "image-010";
constexpr const char* kAboveArea407F = "image-074";
constexpr const char* kTwins[] = {kInFront407F, kInFront4100, kAboveArea4100, kAboveArea407F};

struct Scene {
  explicit Scene(const char* image)
      : record(CensusRecord(CachedCensus(), image)),
        twin(CachedTwin(record)),
        run(PlainRunIn(dir)) {
    WriteFileBytes(dir / "bios.bin", twin);
    const ToolRun extract = RunTolvex({"-q", "--system-bios-extract", "sys.bin", "bios.bin"}, run);
    EXPECT_EQ(extract.exit_status, 0) << extract.err;
    system = ReadFileBytes(dir / "sys.bin");
  }
  ToolRun Tolvex(std::vector<std::string> args) const {
    args.insert(args.begin(), "-q");
    return RunTolvex(args, run);
  }
  std::vector<std::uint8_t> Image() const { return ReadFileBytes(dir / "bios.bin"); }
  std::uint32_t IdAt() const { return *record.system_code->bios_id_offset; }

  ScratchDir dir;
  const CensusImage& record;
  const std::vector<std::uint8_t>& twin;
  ToolOptions run;
  std::vector<std::uint8_t> system;
};

// Bytes that no -lh5- stream packs below their own size.
std::vector<std::uint8_t> Noise(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

TEST(SystemBiosModes, SetBiosIdWritesTheStringAndPutsTheModuleBack) {
  for (const char* image : kTwins) {
    SCOPED_TRACE(image);
    Scene s(image);
    const std::string old_id(reinterpret_cast<const char*>(s.system.data() + s.IdAt()));
    const std::string new_id = "TOLVEX-TWIN";
    ASSERT_LT(new_id.size(), old_id.size());
    const ToolRun set = s.Tolvex({"--json", "--set-bios-id", new_id, "bios.bin"});
    ASSERT_EQ(set.exit_status, 0) << set.out << set.err;
    const json doc = json::parse(set.out);
    EXPECT_EQ(doc["old_bios_id"], old_id);
    EXPECT_EQ(doc["bios_id"], new_id);
    EXPECT_EQ(doc["changed"], true);

    // The string, then 0 bytes over the rest of the old one; nothing else.
    std::vector<std::uint8_t> expected = s.system;
    std::fill_n(expected.begin() + s.IdAt(), old_id.size(), 0);
    std::copy(new_id.begin(), new_id.end(), expected.begin() + s.IdAt());
    ExpectReplaced(s.twin, s.Image(), s.record, doc, expected, s.dir);
    const ToolRun listing = s.Tolvex({"--json", "bios.bin"});
    EXPECT_EQ(json::parse(listing.out)["bios"]["id"], new_id) << listing.out;
  }
}

// A module a few bytes longer, put in after a first replacement: the chain
// in front moves up by as many bytes, the one at 0 stays. Prints where the
// module, its sum byte and the chain end up.
TEST(SystemBiosModes, AModuleThatGrowsByAFewBytes) {
  for (const char* image : kTwins) {
    SCOPED_TRACE(image);
    Scene s(image);
    std::vector<std::uint8_t> first = s.system;
    first[s.IdAt()] ^= 1;
    WriteFileBytes(s.dir / "first.bin", first);
    const ToolRun placed = s.Tolvex({"--json", "--system-bios-replace", "first.bin", "bios.bin"});
    ASSERT_EQ(placed.exit_status, 0) << placed.err;
    const json before_doc = json::parse(placed.out);
    const std::vector<std::uint8_t> before = s.Image();

    std::vector<std::uint8_t> grown = first;
    const std::vector<std::uint8_t> noise = Noise(8, 7);
    std::copy(noise.begin(), noise.end(), grown.begin() + 0x100);
    WriteFileBytes(s.dir / "grown.bin", grown);
    const ToolRun grow = s.Tolvex({"--json", "--system-bios-replace", "grown.bin", "bios.bin"});
    ASSERT_EQ(grow.exit_status, 0) << grow.err;
    const json doc = json::parse(grow.out);
    const std::int64_t growth = doc["system_bios"]["extent"].get<std::int64_t>() -
                                doc["system_bios"]["old_extent"].get<std::int64_t>();
    EXPECT_GT(growth, 0);
    EXPECT_LT(growth, 64);
    const bool in_front = s.record.layout.chain_start != 0;
    EXPECT_EQ(doc["chain"]["moved"], in_front ? growth : 0);
    EXPECT_EQ(doc["chain"]["old_start"], before_doc["chain"]["start"]);
    const std::vector<std::uint8_t> after = s.Image();
    EXPECT_EQ(LhasaDecoded(s.dir, ModuleAt(after, s.record.system_bios->offset)), grown);
    WriteFileBytes(s.dir / "after.bin", after);
    EXPECT_EQ(s.Tolvex({"--verify", "after.bin"}).exit_status, 0);
    std::printf(
        "%s: System BIOS at %05Xh, %lld bytes longer (%s -> %s bytes); sum byte %sh at %s; "
        "chain %s -> %s, ends %s -> %s\n",
        image, s.record.system_bios->offset, static_cast<long long>(growth),
        doc["system_bios"]["old_extent"].dump().c_str(),
        doc["system_bios"]["extent"].dump().c_str(),
        doc["sum_byte"]["value"].get<std::string>().c_str(),
        doc["sum_byte"]["offset"].dump().c_str(), doc["chain"]["old_start"].dump().c_str(),
        doc["chain"]["start"].dump().c_str(), doc["chain"]["old_end"].dump().c_str(),
        doc["chain"]["end"].dump().c_str());
  }
}

struct Refusal {
  const char* name;
  const char* image;
  std::function<std::vector<std::string>(Scene&)> args;  // after preparing the files
  int status;
  std::string says;  // in standard error
};

TEST(SystemBiosModes, RefusalsLeaveTheImageAsItWas) {
  const Refusal cases[] = {
      {"another size", kInFront4100,
       [](Scene& s) {
         std::vector<std::uint8_t> shorter(s.system.begin(), s.system.end() - 16);
         WriteFileBytes(s.dir / "short.bin", shorter);
         return std::vector<std::string>{"--system-bios-replace", "short.bin", "bios.bin"};
       },
       1, "the new System BIOS is 131056 bytes, the one it replaces 131072 (--force"},
      {"no room in the area", kInFront407F,
       [](Scene& s) {
         // 64 KB more than the module, none of it packable: more than the
         // free space after the chain.
         WriteFileBytes(s.dir / "noise.bin", Noise(s.system.size() + 0x10000, 1));
         return std::vector<std::string>{"--force", "--system-bios-replace", "noise.bin",
                                         "bios.bin"};
       },
       1, "which moves the chain"},
      {"no erased bytes above the area", kAboveArea4100,
       [](Scene& s) {
         // 64 KB that do not pack: longer than the erased bytes up to the
         // boot-block marker record.
         std::vector<std::uint8_t> noisy = s.system;
         const std::vector<std::uint8_t> noise = Noise(0x10000, 2);
         std::copy(noise.begin(), noise.end(), noisy.begin());
         WriteFileBytes(s.dir / "noise.bin", noisy);
         return std::vector<std::string>{"--system-bios-replace", "noise.bin", "bios.bin"};
       },
       1, "and above the compressed area only"},
      {"no ID string at its place", kAboveArea407F,
       [](Scene& s) {
         std::vector<std::uint8_t> no_id = s.system;
         no_id[s.IdAt() + 3] = 0x07;
         WriteFileBytes(s.dir / "no-id.bin", no_id);
         EXPECT_EQ(s.Tolvex({"--system-bios-replace", "no-id.bin", "bios.bin"}).exit_status, 0);
         WriteFileBytes(s.dir / "twin.bin", s.Image());  // the image as it now is
         return std::vector<std::string>{"--set-bios-id", "X", "bios.bin"};
       },
       1, "holds no BIOS ID string at 1EC71h"},
      {"an ID string too long", kInFront407F,
       [](Scene& s) {
         const std::size_t room = std::char_traits<char>::length(
             reinterpret_cast<const char*>(s.system.data() + s.IdAt()));
         return std::vector<std::string>{"--set-bios-id", std::string(room + 1, 'X'), "bios.bin"};
       },
       1, "characters, the image has room for"},
      {"an ID string with a control byte", kInFront407F,
       [](Scene&) {
         return std::vector<std::string>{"--set-bios-id", "AB\x1b[2J", "bios.bin"};
       },
       2, "takes printable ASCII only"},
      {"force beside --set-bios-id", kInFront407F,
       [](Scene&) {
         return std::vector<std::string>{"--force", "--set-bios-id", "A", "bios.bin"};
       },
       2, "--force: can't go with --set-bios-id"},
      {"a damaged System BIOS", kInFront4100,
       [](Scene& s) {
         std::vector<std::uint8_t> damaged = s.twin;
         damaged[s.record.system_bios->offset + 200] ^= 0x20;
         WriteFileBytes(s.dir / "bios.bin", damaged);
         WriteFileBytes(s.dir / "twin.bin", damaged);
         return std::vector<std::string>{"--system-bios-extract", "out.bin", "bios.bin"};
       },
       1, "does not decode"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(c.image);
    WriteFileBytes(s.dir / "twin.bin", s.twin);
    const std::vector<std::string> args = c.args(s);
    const std::vector<std::uint8_t> as_it_was = ReadFileBytes(s.dir / "twin.bin");
    const ToolRun refused = s.Tolvex(args);
    EXPECT_EQ(refused.exit_status, c.status) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(s.Image(), as_it_was);
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out.bin"));
  }
}

// Another size goes in with --force, and moves the chain as any other length.
TEST(SystemBiosModes, ForceTakesAnotherSize) {
  Scene s(kInFront4100);
  std::vector<std::uint8_t> longer = s.system;
  longer.insert(longer.begin(), 0x1000, 0x90);
  WriteFileBytes(s.dir / "long.bin", longer);
  const ToolRun forced =
      s.Tolvex({"--json", "--force", "--system-bios-replace", "long.bin", "bios.bin"});
  ASSERT_EQ(forced.exit_status, 0) << forced.err;
  const json doc = json::parse(forced.out);
  EXPECT_EQ(doc["unpacked_size"], longer.size());
  EXPECT_EQ(doc["old_unpacked_size"], s.system.size());
  ExpectReplaced(s.twin, s.Image(), s.record, doc, longer, s.dir);
}

// Images the census has no twin of: a large one whose System BIOS lies where
// the scan finds its "-lh", and one whose System BIOS packs below 10000h, so
// that the chain starts 10000h after it whatever its length. The ID string
// changes, the chain stays or moves by the rule, and the image verifies.
TEST(SystemBiosModes, LargeImageAndTheSmallestExtent) {
  struct Case {
    const char* name;
    std::uint32_t size;
    std::uint32_t first_module;
    bool packable;  // the System BIOS packs below 10000h
  };
  const Case cases[] = {
      {"512 KB, first module at 20000h", kSize512K, 0x20000, false},
      {"1 MB, first module at 40000h", kSize1M, 0x40000, false},
      {"128 KB, a module below 10000h", kSize128K, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    recipe.size = c.size;
    recipe.first_module = c.first_module;
    std::vector<std::uint8_t> bios = c.packable ? PatternBytes(0x20000, 3) : Noise(0x20000, 5);
    const std::string id = "01/04/2027-TOLVEX-LARGE-00";
    std::copy(id.begin(), id.end() + 1, bios.begin() + 0x1EC71);
    recipe.system_bios_data = bios;
    recipe.compress_system_bios = true;
    recipe.area_end_word = 0xC000;
    recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(3000, 3), true),
                      MakeTestModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(3, 0x0633), true)};
    if (c.size == kSize128K) recipe.modules.pop_back();
    const std::vector<std::uint8_t> image = BuildTestImage(recipe);
    const TestImagePlaces places = PlacesOf(recipe);
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", image);
    const ToolRun set =
        RunTolvex({"-q", "--json", "--set-bios-id", "TOLVEX-LARGE", "bios.bin"}, PlainRunIn(dir));
    ASSERT_EQ(set.exit_status, 0) << set.out << set.err;
    const json doc = json::parse(set.out);
    const std::vector<std::uint8_t> after = ReadFileBytes(dir / "bios.bin");
    const std::vector<std::uint8_t> module = ModuleAt(after, c.first_module);
    EXPECT_EQ(doc["system_bios"]["offset"], c.first_module);
    EXPECT_EQ(after[c.first_module + module.size()], SumOf(module));
    const std::uint32_t chain =
        c.first_module + std::max<std::uint32_t>(module.size() + 1, 0x10000);
    EXPECT_EQ(doc["chain"]["start"], chain);
    EXPECT_EQ(doc["chain"]["old_start"], places.chain_start);
    if (c.packable) {
      EXPECT_EQ(chain, places.chain_start);
    }
    const auto before_chain = ReadChainBack(image, places.chain_start, places.area_end);
    const auto after_chain = ReadChainBack(after, chain, places.area_end);
    ASSERT_EQ(after_chain.size(), before_chain.size());
    for (std::size_t i = 0; i < after_chain.size(); ++i)
      EXPECT_EQ(after_chain[i].data, before_chain[i].data);
    std::vector<std::uint8_t> expected = bios;
    std::fill_n(expected.begin() + 0x1EC71, id.size(), 0);
    std::memcpy(expected.data() + 0x1EC71, "TOLVEX-LARGE", 12);
    EXPECT_EQ(LhasaDecoded(dir, module), expected);
    const ToolRun verify = RunTolvex({"--verify", "bios.bin"}, PlainRunIn(dir));
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
  }
}

// The extract's document, and "-" beside --json refused before anything is
// read.
TEST(SystemBiosModes, ExtractDocument) {
  Scene s(kInFront4100);
  const ToolRun doc_run = s.Tolvex({"--json", "--system-bios-extract", "again.bin", "bios.bin"});
  ASSERT_EQ(doc_run.exit_status, 0) << doc_run.err;
  const json doc = json::parse(doc_run.out);
  EXPECT_EQ(doc["file"], "again.bin");
  EXPECT_EQ(doc["bytes"], s.system.size());
  EXPECT_EQ(doc["written"], true);
  EXPECT_EQ(ReadFileBytes(s.dir / "again.bin"), s.system);
  const ToolRun dry = s.Tolvex({"--dry-run", "--system-bios-extract", "dry.bin", "bios.bin"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "dry.bin"));
  const ToolRun both = s.Tolvex({"--json", "--system-bios-extract", "-", "bios.bin"});
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_NE(both.err.find("- and --json both want standard output"), std::string::npos) << both.err;
  // Over the image itself: refused, the image stays.
  const ToolRun over = s.Tolvex({"--system-bios-extract", "bios.bin", "bios.bin"});
  EXPECT_EQ(over.exit_status, 1);
  EXPECT_EQ(s.Image(), s.twin);
}

// --dry-run says what would change and leaves the image; --backup keeps the
// image as read; the text names the module, its sum byte and the chain.
TEST(SystemBiosModes, DryRunBackupAndText) {
  for (const char* image : {kInFront407F, kAboveArea4100}) {
    SCOPED_TRACE(image);
    Scene s(image);
    std::vector<std::uint8_t> patched = s.system;
    patched[s.IdAt()] ^= 2;
    WriteFileBytes(s.dir / "patched.bin", patched);
    const ToolRun dry = s.Tolvex({"--dry-run", "--system-bios-replace", "patched.bin", "bios.bin"});
    EXPECT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Dry run: bios.bin was not changed ("), std::string::npos) << dry.out;
    EXPECT_EQ(s.Image(), s.twin);
    EXPECT_EQ(ListDirectory(s.dir.path),
              (std::vector<std::string>{"bios.bin", "patched.bin", "sys.bin"}));

    const ToolRun kept = s.Tolvex({"--backup", "--system-bios-replace", "patched.bin", "bios.bin"});
    EXPECT_EQ(kept.exit_status, 0) << kept.err;
    EXPECT_EQ(ReadFileBytes(s.dir / "bios.bin.bak"), s.twin);
    EXPECT_NE(s.Image(), s.twin);
    char module_line[64];
    std::snprintf(module_line, sizeof module_line,
                  "System BIOS module at %05Xh: ", s.record.system_bios->offset);
    EXPECT_NE(kept.out.find(module_line), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find(s.record.layout.chain_start == 0
                                ? "The chain stays at 00000h: the System BIOS lies above"
                                : "The chain moved "),
              std::string::npos)
        << kept.out;
  }
}

}  // namespace
}  // namespace tolvex::test
