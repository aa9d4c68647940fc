// Images whose chain is followed by a few stray bytes (shaped like census
// images 053, 072 and 153: one board, its chain ending in 6, 2 or 7 bytes
// right after the end mark's first byte) and one with data far above the
// chain (shaped like census image 013: 7975 bytes at 30000h). A module that
// grows after a removal goes in on the first; the data of the second stays
// where it is and limits the space, and every report names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// The tests change the microcode module of a 256 KB board image and check what happens to bytes
// behind the chain. StrayImage appends a few leftovers directly at the chain end, DataFarAbove
// puts a block at 30000h, and Twin repeats both situations on images made from census records.
// Modules are removed, added back or enlarged through the tool, the chain is read back, and
// --verify or --json must agree with it. Leftovers may be written over, while the far block must
// keep its place and bound the free space.
constexpr std::uint32_t kEndMarkReserve = 11;  // an erased header up to its packed size

const std::vector<Bytes> kUpdates = {
    MakeUpdate({.cpuid = 0x0683, .flags = 0x01, .revision = 0x10}),
    MakeUpdate({.cpuid = 0x0686, .flags = 0x10, .revision = 0x08, .seed = 1}),
    MakeUpdate({.cpuid = 0x068A, .flags = 0x20, .revision = 0x03, .seed = 2})};
// Has a cpuid that none of kUpdates has, so adding it makes the microcode module grow instead of
// standing in for one of the three.
const Bytes kNewUpdate = MakeUpdate({.cpuid = 0x06B1, .flags = 0x20, .revision = 0x1C, .seed = 3});

// 256 KB, the area ending at 36000h, the marker record at 37E80h; a group
// ROM, the microcode module, an ACPI table, another group and a PCI ROM.
TestImageSpec BoardShape() {
  TestImageSpec s;
  s.size = kSize256K;
  // This word and area_end_word count from 30000h: 7E80h gives the marker at 37E80h and 6000h the
  // area end at 36000h.
  s.marker_offset = 0x7E80;
  s.page_word = 0x7400;
  s.area_end_word = 0x6000;
  s.block_word = 0x8000;
  s.microcode_place = 0x9000;
  // The microcode module is second on purpose for the tests: taking it out moves three modules
  // down, and module_offsets[2] minus module_offsets[1] is its size.
  s.modules = {RomModule(0x407F, "XGROUP.ROM", PatternBytes(28000, 1)),
               RomModule(0x4001, "CPUCODE.BIN", JoinUpdates(kUpdates)),
               RomModule(0x4003, "ACPITBL.BIN", PatternBytes(3600, 2)),
               RomModule(0x400E, "YGROUP.ROM", PatternBytes(6900, 3)),
               RomModule(0x4086, "PCI.ROM", MakeOptionRom(27, 0x10EC, 0x8139))};
  return s;
}

struct StrayCase {
  const char* name;
  Bytes stray;  // from the chain end: the end mark's first byte stays erased
};

// Each first byte is the erased one that ends the chain, so the leftovers number one less than the
// bytes listed. In the last case they fill offsets 1 to 7, and offset 7 is where the packed size
// of a header begins.
const StrayCase kStrays[] = {
    {"six_stray_bytes", {0xFF, 0xE9, 0xBF, 0xE4, 0xB2, 0x2E, 0x00}},
    {"two_stray_bytes", {0xFF, 0x2E, 0x00}},
    {"seven_stray_bytes_into_the_packed_size", {0xFF, 0xD5, 0xFD, 0x75, 0x7C, 0xA3, 0xE8, 0x00}},
};

struct StrayImage {
  ToolFixture f;
  explicit StrayImage(const Bytes& stray) {
    f.recipe = BoardShape();
    TestModule raw;
    raw.raw = stray;
    // Must be the last entry: it puts the bytes directly at the chain end and makes
    // module_offsets.back() the offset of that end.
    f.recipe.modules.push_back(raw);
    f.Build();
    f.Put("cpu.bin", JoinUpdates(kUpdates));
    f.Put("new.bin", kNewUpdate);
  }
  ToolRun Tool(std::vector<std::string> args, bool image_last = false) const {
    // Commands in the slash form go through the fixture's Run. Options starting with two dashes
    // need the image name as the last argument, so that command line is built here.
    if (!image_last) return f.Run(std::move(args));
    args.push_back(kImageName);
    ToolOptions options;
    options.cwd = f.dir.path;
    options.env = {{"NO_COLOR", "1"}};
    return RunTolvex(args, options);
  }
  ToolRun Verify() const { return Tool({"--verify"}, true); }
};

// Sorted because a module that is taken out and added back ends up last; the tests compare which
// modules are there, not their order.
std::vector<std::uint16_t> Ids(const std::vector<ChainModule>& chain) {
  std::vector<std::uint16_t> ids;
  for (const ChainModule& m : chain) ids.push_back(m.module_id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Gives the offset just past the module, where the next one or the end mark starts. The 2 stands
// for the header bytes that header_size does not count and the 1 for the byte after the packed
// data. At 1000h with header_size 20h and packed_size 100h the end is 1123h.
std::uint32_t EndOf(const ChainModule& m) {
  return m.offset + m.header.header_size + 2u + m.header.packed_size + 1u;
}

TEST(StrayBytesAfterTheChain, AModuleThatGrowsAfterARemovalGoesIn) {
  struct Road {
    const char* name;
    std::vector<std::vector<std::string>> runs;  // the image last when the first word is "--"
    std::vector<Bytes> updates;
  };
  const Road roads[] = {
      {"replacing_the_microcode_module", {{"/cpucode", "cpu.bin", "/err"}}, kUpdates},
      {"release_then_add_back",
       {{"/cpucode", "release", "/err"}, {"/cpucode", "cpu.bin", "/err"}},
       kUpdates},
      {"adding_an_update",
       {{"--microcode-add", "new.bin"}},
       {kUpdates[0], kUpdates[1], kUpdates[2], kNewUpdate}},
  };
  for (const StrayCase& c : kStrays) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(c.name) + " " + road.name);
      // Built anew for each pair of leftovers and road, since the runs of a road change the image
      // and build on each other.
      StrayImage s(c.stray);
      for (const auto& args : road.runs) {
        const bool options_first = args[0].starts_with("--");
        const ToolRun run = s.Tool(args, options_first);
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("have not enough space"), std::string::npos) << run.out;
      }
      const Bytes after = s.f.Image();
      const auto chain = CheckChangedImage(s.f.recipe, s.f.before, after);
      EXPECT_EQ(Ids(chain), (std::vector<std::uint16_t>{0x4001, 0x4003, 0x400E, 0x407F, 0x4086}));
      ASSERT_FALSE(chain.empty());
      EXPECT_EQ(chain.back().module_id, 0x4001);
      // Decoding must give whole blocks of 2048 bytes, whichever road the contents took into the
      // chain.
      EXPECT_EQ(DecodeModuleAt(after, chain.back().offset).size() % 2048, 0u);
      const ToolRun verify = s.Verify();
      EXPECT_EQ(verify.exit_status, 0) << verify.out;
      EXPECT_NE(verify.out.find(": 0 faults"), std::string::npos) << verify.out;
    }
  }
}

TEST(StrayBytesAfterTheChain, AReleaseCarriesThemDownWithTheChain) {
  for (const StrayCase& c : kStrays) {
    SCOPED_TRACE(c.name);
    StrayImage s(c.stray);
    const TestImagePlaces places = PlacesOf(s.f.recipe);
    const std::uint32_t removed = places.module_offsets[2] - places.module_offsets[1];
    const ToolRun run = s.Tool({"/cpucode", "release", "/err"});
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const Bytes after = s.f.Image();
    const auto chain = ChainOf(s.f.recipe, after);
    ASSERT_EQ(chain.size(), 4u);
    const std::uint32_t new_end = EndOf(chain.back());
    // The last offset belongs to the leftovers and so is the old chain end. Only the microcode
    // module went, so the end drops by exactly its size.
    EXPECT_EQ(new_end, places.module_offsets.back() - removed);
    // Right after the new end as they were after the old one, erased flash
    // from them to the area end.
    Bytes expected(places.area_end - new_end, 0xFF);
    // The copy includes the leading FFh, so the chain still ends at new_end and the leftovers keep
    // their distance of one byte from it.
    std::copy(c.stray.begin(), c.stray.end(), expected.begin());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + new_end));

    // The check finds them where the add will write over them.
    const ToolRun verify = s.Verify();
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
    char notice[96];
    // The erased first byte is not counted as a leftover: a case of seven listed bytes is reported
    // as six, starting at new_end + 1.
    std::snprintf(notice, sizeof notice,
                  "notice: %zu leftover bytes right after the chain at %05Xh", c.stray.size() - 1,
                  new_end + 1);
    EXPECT_NE(verify.out.find(notice), std::string::npos) << verify.out;
  }
}

// Data far above the chain, the rest of the area erased.
constexpr std::uint32_t kDataAt = 0x30000;
// The block covers 30000h to 31F26h, well inside the area, so erased flash lies on both sides of
// it.
constexpr std::uint32_t kDataSize = 7975;

struct DataFarAbove {
  ToolFixture f;
  Bytes data = PatternBytes(kDataSize, 0x3C);
  DataFarAbove() {
    f.recipe = BoardShape();
    f.Build();
    std::copy(data.begin(), data.end(), f.before.begin() + kDataAt);
    // Writes the image again with the block in it; f.before already holds it, which lets a refused
    // run be compared with the whole file.
    f.Put(kImageName, f.before);
  }
  bool DataKept() const {
    const Bytes image = f.Image();
    return std::equal(data.begin(), data.end(), image.begin() + kDataAt);
  }
  json Json(const std::vector<std::string>& args) const {
    ToolOptions options;
    options.cwd = f.dir.path;
    std::vector<std::string> all = args;
    all.push_back(kImageName);
    const ToolRun run = RunTolvex(all, options);
    // Throws if anything but one JSON document was printed, which fails the calling test.
    return json::parse(run.out);
  }
};

// Through a removal and an add the data stays where it is; the listing
// document and the check name it as what ends the free space.
TEST(DataFarAboveTheChain, StaysWhereItIsAndLimitsTheSpace) {
  DataFarAbove d;
  d.f.Put("cpu.bin", JoinUpdates({kUpdates[0], kUpdates[1], kUpdates[2], kNewUpdate}));
  // Both options act in one run. The release frees the space of a 28000-byte payload, then the
  // microcode module is replaced by one with four updates. Five modules become four, with the
  // microcode last.
  const ToolRun run = d.f.Run({"/xgroup", "release", "/cpucode", "cpu.bin", "/err"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_TRUE(d.DataKept());
  const Bytes after = d.f.Image();
  const auto chain = ChainOf(d.f.recipe, after);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.back().module_id, 0x4001);
  const std::uint32_t chain_end = EndOf(chain.back());
  EXPECT_TRUE(std::all_of(after.begin() + chain_end, after.begin() + kDataAt,
                          [](std::uint8_t b) { return b == 0xFF; }));
  // The erased bytes behind the block up to the area end must stay unchanged too, not just the
  // block.
  EXPECT_TRUE(std::equal(after.begin() + kDataAt, after.begin() + PlacesOf(d.f.recipe).area_end,
                         d.f.before.begin() + kDataAt));

  const json listing = d.Json({"--json"});
  const json& space = listing["space"];
  EXPECT_EQ(space["chain_end"], chain_end);
  EXPECT_EQ(space["free_end"], kDataAt);
  EXPECT_EQ(space["limited_by"], "data");
  // The end mark's 11 bytes are taken off the gap. With a chain end of 2A000h the room would be
  // 30000h - Bh - 2A000h = 5FF5h.
  EXPECT_EQ(space["add_room"], kDataAt - kEndMarkReserve - chain_end);

  const json check = d.Json({"--verify", "--json"});
  // The block is listed among the findings but is no fault, so an image with such data still
  // passes the check.
  EXPECT_EQ(check["faults"], 0) << check.dump(2);
  bool named = false;
  for (const json& f : check["findings"])
    named = named || (f["check"] == "area_data" && f["offset"] == kDataAt &&
                      f["message"].get<std::string>().find("free space after the chain ends") !=
                          std::string::npos);
  EXPECT_TRUE(named) << check.dump(2);
}

TEST(DataFarAboveTheChain, RefusalCountsTheWholeOverflow) {
  DataFarAbove d;
  const std::uint32_t chain_end = PlacesOf(d.f.recipe).chain_end;
  const std::uint32_t room = kDataAt - kEndMarkReserve - chain_end;
  // More than 16 bits can hold, so a message that kept only the low four digits would show 3F29h
  // and fail the test.
  constexpr std::uint32_t kOverflow = 0x13F29;
  // A stored module of exactly room + kOverflow bytes.
  const TestModule probe = RomModule(0x4012, "BIG.BIN", {});
  // A module with an empty payload is all overhead. Taking its size off the payload length makes
  // the finished module exceed the room by exactly kOverflow, and the assertion below confirms
  // that before the tool runs.
  const auto overhead = static_cast<std::uint32_t>(MakeModuleBytes(probe).size());
  const Bytes big =
      MakeModuleBytes(RomModule(0x4012, "BIG.BIN", PatternBytes(room + kOverflow - overhead, 9)));
  ASSERT_EQ(big.size(), room + kOverflow);
  d.f.Put("big.lzh", big);
  const ToolRun run = d.f.Run({"/oem0", "big.lzh", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("bios.bin have not enough space for adding ROM. (Over 13F29h bytes)\n\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(d.f.Image(), d.f.before);
}

// The census's own twins of those images.
struct Twin {
  ScratchDir dir;
  // A reference into the cached census, which therefore has to outlive the twin.
  const CensusImage& record;
  explicit Twin(const char* image) : record(CensusRecord(CachedCensus(), image)) {
    WriteFileBytes(dir / kImageName, CachedTwin(record));
  }
  Bytes Image() const { return ReadFileBytes(dir / kImageName); }
  ToolRun Run(std::vector<std::string> args, bool image_last = false) const {
    if (image_last)
      args.push_back(kImageName);
    else
      args.insert(args.begin(), kImageName);
    ToolOptions options;
    options.cwd = dir.path;
    options.env = {{"NO_COLOR", "1"}};
    return RunTolvex(args, options);
  }
  const CensusModule& Microcode() const {
    for (const CensusModule& m : record.modules)
      if (m.module_id == 0x4001) return m;
    // A record without module 0x4001 ends the test with an exception instead of handing back a
    // reference to nothing.
    throw std::runtime_error("no microcode module");
  }
};

TEST(StrayBytesAfterTheChain, TwinsOfTheCensusTakeAGrowingMicrocodeModule) {
  for (const char* image : {"image-053", "image-072", "image-153"}) {
    SCOPED_TRACE(image);
    {
      Twin t(image);
      ASSERT_EQ(t.record.between_chain_and_area_end.size(), 1u);
      // The run starts one byte past the chain end because the first byte of the end mark is
      // erased, as in the cases built by hand.
      ASSERT_EQ(t.record.between_chain_and_area_end[0].offset, t.record.layout.chain_end + 1);
      WriteFileBytes(t.dir / "new.bin", kNewUpdate);
      const ToolRun run = t.Run({"--microcode-add", "new.bin"}, true);
      EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
      EXPECT_EQ(run.out.find("have not enough space"), std::string::npos) << run.out;
      const ToolRun verify = t.Run({"--verify"}, true);
      EXPECT_EQ(verify.exit_status, 0) << verify.out;
    }
    {
      // Released, then its own contents added back.
      Twin t(image);
      const Bytes twin = t.Image();
      // Decoded before the release, while the module is still in the image; afterwards this file
      // is what the contents are added back from.
      WriteFileBytes(t.dir / "cpu.bin", DecodeModuleAt(twin, t.Microcode().offset));
      ToolRun run = t.Run({"/cpucode", "release", "/err"});
      ASSERT_EQ(run.exit_status, 0) << run.out;
      run = t.Run({"/cpucode", "cpu.bin", "/err"});
      EXPECT_EQ(run.exit_status, 0) << run.out;
      const Bytes after = t.Image();
      const auto chain =
          ReadChainBack(after, t.record.layout.chain_start, t.record.layout.area_end);
      ASSERT_EQ(chain.size(), t.record.modules.size());
      EXPECT_EQ(chain.back().module_id, 0x4001);
      // The module may lie elsewhere and be packed differently, so the decoded contents are
      // compared rather than the stored bytes.
      EXPECT_EQ(DecodeModuleAt(after, chain.back().offset),
                DecodeModuleAt(twin, t.Microcode().offset));
      const ToolRun verify = t.Run({"--verify"}, true);
      EXPECT_EQ(verify.exit_status, 0) << verify.out;
    }
  }
}

TEST(DataFarAboveTheChain, TheTwinOfTheCensusNamesIt) {
  Twin t("image-013");
  // With exactly one run behind the chain, its offset has to be the end of the free space.
  ASSERT_EQ(t.record.between_chain_and_area_end.size(), 1u);
  const CensusRun& data = t.record.between_chain_and_area_end[0];
  const ToolRun run = t.Run({"--json"}, true);
  const json space = json::parse(run.out)["space"];
  EXPECT_EQ(space["chain_end"], t.record.layout.chain_end);
  EXPECT_EQ(space["free_end"], data.offset);
  EXPECT_EQ(space["limited_by"], "data");
  const ToolRun verify = t.Run({"--verify"}, true);
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
  char notice[120];
  std::snprintf(notice, sizeof notice,
                "data that is not a module at %05Xh (%u bytes) in the compressed area: the free "
                "space after the chain ends there",
                data.offset, data.length);
  EXPECT_NE(verify.out.find(notice), std::string::npos) << verify.out;
}

}  // namespace
}  // namespace tolvex::test
