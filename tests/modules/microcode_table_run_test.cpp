// The microcode options through the real tool on a module kept as an offset
// table (entries 4000xxxxh, the closing word FFFFh, 2048-byte slots, some of
// them empty), and on boot-block pointers that lead to no table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the real tool on built images to check how a microcode module in offset-table form is
// listed, extracted from and edited, and that boot-block pointers to no usable table give no rows.
// A test hands its slots to TableFixture, which builds the image; Tool then runs an option on it,
// and ModuleData and Displayed read back the stored bytes and the /D table. ModuleData checks
// against the fixture's before image, so a test that calls it after a second edit must first move
// that baseline.
constexpr std::uint16_t kMicrocodeId = 0x4001;

// An empty slot is one update's length of zero bytes. It keeps its place and its number in the
// table.
const Bytes kEmpty(2048, 0);
// The four CPUIDs differ, so a CPUID alone picks out one slot in the removals below.
const Bytes kA = MakeUpdate({.cpuid = 0x0681, .flags = 0x10, .revision = 0x11});
const Bytes kB = MakeUpdate({.cpuid = 0x0683, .flags = 0x10, .revision = 0x14});
const Bytes kC = MakeUpdate({.cpuid = 0x0686, .flags = 0x10, .revision = 0x08});
const Bytes kD = MakeUpdate({.cpuid = 0x06B1, .flags = 0x10, .revision = 0x1C});

struct TableFixture : ToolFixture {
  explicit TableFixture(const std::vector<Bytes>& slots) {
    // The recipe must be filled in before Build, which makes the image from it.
    recipe.modules = {RomModule(kMicrocodeId, "CPUCODE.BIN", OffsetTableModule(slots))};
    Build();
  }

  // Takes the options by value so that the image name can be put last: {"--microcode-list"} runs
  // as --microcode-list bios.bin.
  ToolRun Tool(std::vector<std::string> options) const {
    options.push_back(kImageName);
    return RunIn(dir, options);
  }

  // The microcode module's data after a changing run that passed the checks
  // every such run must pass.
  Bytes ModuleData() const {
    // The comparison is with before, which therefore has to hold the image that the latest edit
    // started from.
    for (const ChainModule& m : CheckChangedImage(recipe, before, Image()))
      if (m.module_id == kMicrocodeId) return DecodeModuleAt(Image(), m.offset);
    // The ASSERT macros need a function that returns void, so a missing module is recorded as a
    // failure here and the caller goes on with empty data.
    ADD_FAILURE() << "no microcode module left";
    return {};
  }

  // The CPUIDs of /D's microcode table, in order.
  std::vector<std::string> Displayed() const {
    const ToolRun listing = RunIn(dir, {kImageName, "/D"});
    EXPECT_EQ(listing.exit_status, 0) << listing.err;
    // Cutting at the heading keeps the pattern from matching in earlier parts of the listing.
    const std::string table = listing.out.substr(listing.out.find("** Micro Code Information **"));
    // Package names are padded to six characters. The two revision digits are matched but not
    // captured, so group 2 is the CPUID.
    const std::regex entry("(MOBILE|SLOT1 |SLOT2 |PPGA  ) [0-9A-F]{2}   ([0-9A-F]{4})");
    std::vector<std::string> shown;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entry);
         it != std::sregex_iterator(); ++it)
      shown.push_back((*it)[2]);
    return shown;
  }
};

// One image goes through the text list, its JSON form, /D, the JSON listing and the extraction.
// The two list forms report the empty slots; the other three must pass over them.
TEST(MicrocodeTable, EveryReaderFindsTheSlots) {
  TableFixture f({kEmpty, kEmpty, kA, kB, kC});
  const ToolRun list = f.Tool({"--microcode-list"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  // Empty slots take numbers too, so the first real update is number 3, not 1.
  EXPECT_EQ(list.out,
            "Microcode updates of bios.bin\n"
            "where       no.  CPUID     flags     revision  date        checksum\n"
            "module        1  empty slot\n"
            "module        2  empty slot\n"
            "module        3  0681      10        11        2025-03-14  valid\n"
            "module        4  0683      10        14        2025-03-14  valid\n"
            "module        5  0686      10        08        2025-03-14  valid\n"
            "The boot block has no microcode table.\n");

  const auto doc = nlohmann::json::parse(f.Tool({"--json", "--microcode-list"}).out);
  EXPECT_EQ(doc["module"]["form"], "offset table");
  ASSERT_EQ(doc["updates"].size(), 5u);
  // The JSON array counts from 0 and includes the empty slots: element 2 is the slot the text list
  // calls 3.
  EXPECT_EQ(doc["updates"][0]["empty_slot"], true);
  EXPECT_EQ(doc["updates"][2]["empty_slot"], false);
  EXPECT_EQ(doc["updates"][2]["cpuid"], "0681");

  EXPECT_EQ(f.Displayed(), (std::vector<std::string>{"0681", "0683", "0686"}));

  const auto listing = nlohmann::json::parse(RunIn(f.dir, {"--json", kImageName}).out);
  std::vector<std::string> cpuids;
  for (const auto& e : listing["microcode"]) {
    EXPECT_EQ(e["source"], "module");
    EXPECT_EQ(e["layout"], "update");
    cpuids.push_back(e["cpuid"].get<std::string>());
  }
  EXPECT_EQ(cpuids, (std::vector<std::string>{"0681", "0683", "0686"}));

  const ToolRun extract = f.Tool({"--microcode-extract", "out"});
  EXPECT_EQ(extract.exit_status, 0) << extract.err;
  // Five slots give three files, since an empty slot has nothing to write. The names carry CPUID,
  // flags and revision in hexadecimal.
  EXPECT_EQ(ListDirectory(f.dir / "out"),
            (std::vector<std::string>{"cpu0681_plat10_ver11.bin", "cpu0683_plat10_ver14.bin",
                                      "cpu0686_plat10_ver08.bin"}));
  EXPECT_EQ(ReadFileBytes(f.dir / "out/cpu0683_plat10_ver14.bin"), kB);
  // Listing and extracting must leave every byte of the image alone.
  EXPECT_EQ(f.Image(), f.before);
}

// An update's offset matters in this form, so a removal in the middle leaves a zeroed slot and
// moves nothing, while a removal at the end shortens the table. An add takes the first empty slot
// and makes a new one only when there is none.
TEST(MicrocodeTable, EditsKeepTheTableForm) {
  struct Case {
    const char* name;
    std::vector<Bytes> slots;
    std::vector<std::string> options;
    std::string lines;
    // The slots expected afterwards, empty ones included. An empty list still means a module with
    // a table, not a missing module.
    std::vector<Bytes> after;
  };
  const Case cases[] = {
      {"add_fills_the_first_empty_slot",
       {kEmpty, kEmpty, kA, kB},
       {"--microcode-add", "pkg.bin"},
       "added 06B1 flags 10 revision 1C\n",
       {kD, kEmpty, kA, kB}},
      {"add_appends_a_slot",
       {kA, kB},
       {"--microcode-add", "pkg.bin"},
       "added 06B1 flags 10 revision 1C\n",
       {kA, kB, kD}},
      {"remove_empties_the_slot",
       {kEmpty, kA, kB, kC},
       {"--microcode-remove", "0683"},
       "removed 0683 flags 10 revision 14\n",
       {kEmpty, kA, kEmpty, kC}},
      {"remove_drops_the_last_slot",
       {kEmpty, kA, kB, kC},
       {"--microcode-remove", "0686"},
       "removed 0686 flags 10 revision 08\n",
       {kEmpty, kA, kB}},
      {"remove_the_only_update_keeps_the_table",
       {kC},
       {"--microcode-remove", "0686"},
       "removed 0686 flags 10 revision 08\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f(c.slots);
    // Written for every case, though the removals do not use it.
    f.Put("pkg.bin", kD);
    const ToolRun run = f.Tool(c.options);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, c.lines);
    const Bytes data = f.ModuleData();
    // Comparing the whole decoded module covers the entries and the closing word as well as the
    // slots.
    EXPECT_EQ(data, OffsetTableModule(c.after));
    std::vector<std::string> shown;
    for (const Bytes& slot : c.after) {
      if (slot == kEmpty) continue;
      char text[8];
      // The CPUID is stored low byte first: 0683h lies as 83 06 at bytes 12 and 13, so byte 13 is
      // printed first.
      std::snprintf(text, sizeof text, "%02X%02X", slot[13], slot[12]);
      shown.push_back(text);
    }
    EXPECT_EQ(f.Displayed(), shown);
  }
}

// A factory module's round trip: take an update out, add its file back; the
// set of updates is the one the board came with, still in the table form.
TEST(MicrocodeTable, RemovedUpdateAddedBackGivesTheSameSet) {
  for (const char* cpuid : {"0681", "06B1"}) {  // a middle slot, the last slot
    SCOPED_TRACE(cpuid);
    TableFixture f({kEmpty, kEmpty, kA, kB, kC, kD});
    // The extraction has to come before the removal, because its files are the only copy of the
    // update to add back.
    ASSERT_EQ(f.Tool({"--microcode-extract", "out"}).exit_status, 0);
    const ToolRun removed = f.Tool({"--microcode-remove", cpuid});
    ASSERT_EQ(removed.exit_status, 0) << removed.err;
    f.before = f.Image();  // the checks of the add are against the image it was given
    // The file name ends in the revision, 11 for 0681 and 1C for 06B1, as set in kA and kD.
    const std::string file = std::string("out/cpu") + cpuid + "_plat10_ver" +
                             (std::string(cpuid) == "0681" ? "11" : "1C") + ".bin";
    const ToolRun added = f.Tool({"--microcode-add", file});
    ASSERT_EQ(added.exit_status, 0) << added.err;
    const Bytes data = f.ModuleData();
    std::vector<std::uint16_t> offsets = TableOffsets(data);
    std::vector<Bytes> slots;
    // Reads 2048 bytes at each offset, so every entry must lead to a whole slot. All-zero slots
    // are left out.
    for (const std::uint16_t at : offsets)
      if (!std::equal(kEmpty.begin(), kEmpty.end(), data.begin() + at))
        slots.emplace_back(data.begin() + at, data.begin() + at + 2048);
    // The update need not return to its old place: with 0681 taken from slot 3, the add fills slot
    // 1, the first empty one. Both sides are sorted so that only the set counts.
    std::sort(slots.begin(), slots.end());
    std::vector<Bytes> wanted = {kA, kB, kC, kD};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(slots, wanted);
  }
}

// As on a real board: the last entries lead to an update the module's end
// cuts short. Slots are filled and emptied; a slot to add is refused.
TEST(MicrocodeTable, EntriesPastTheModuleEndKeepTheTableAsItIs) {
  // Three entries, low byte first, lead to 0Eh, 80Eh and 100Eh. The table itself is 3 * 4 + 2 = 14
  // bytes, hence the first offset 0Eh, and each slot adds 800h.
  Bytes module = {0x0E, 0x00, 0x00, 0x40, 0x0E, 0x08, 0x00,
                  0x40, 0x0E, 0x10, 0x00, 0x40, 0xFF, 0xFF};
  // The third part has 912 of its 2048 bytes, so the module ends at 14 + 4096 + 912 = 5022 bytes,
  // inside the slot that starts at 100Eh.
  for (const Bytes& part : {kEmpty, kA, Bytes(kB.begin(), kB.begin() + 912)})
    module.insert(module.end(), part.begin(), part.end());
  ToolFixture f;
  f.recipe.modules = {RomModule(kMicrocodeId, "CPUCODE.BIN", module)};
  f.Build();
  const ToolRun list = RunIn(f.dir, {"--microcode-list", kImageName});
  // The 1 in the closing sentence is a count of such entries; the entry meant is the third.
  EXPECT_EQ(list.out,
            "Microcode updates of bios.bin\n"
            "where       no.  CPUID     flags     revision  date        checksum\n"
            "module        1  empty slot\n"
            "module        2  0681      10        11        2025-03-14  valid\n"
            "The boot block has no microcode table.\n"
            "Entries of the microcode module's offset table that lead to no whole update of "
            "their own: 1.\n");
  f.Put("c.bin", kC);
  f.Put("d.bin", kD);
  const ToolRun fill = RunIn(f.dir, {"--microcode-add", "c.bin", kImageName});
  EXPECT_EQ(fill.exit_status, 0) << fill.err;
  // The add of kC took the only empty slot, so kD would need a new one, and the table cannot grow
  // past the cut-short update.
  const ToolRun full = RunIn(f.dir, {"--microcode-add", "d.bin", kImageName});
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_NE(full.err.find("no slot can be added"), std::string::npos) << full.err;
  const ToolRun emptied = RunIn(f.dir, {"--microcode-remove", "0681", kImageName});
  EXPECT_EQ(emptied.exit_status, 0) << emptied.err;
  // Only two ranges differ from the module as built: kC at 0Eh and zeros from 80Eh up to 100Eh.
  // The entries and the 912 trailing bytes must come through both edits untouched.
  Bytes expected = module;
  std::copy(kC.begin(), kC.end(), expected.begin() + 0x0E);
  std::fill(expected.begin() + 0x80E, expected.begin() + 0x100E, 0);
  for (const ChainModule& m : ChainOf(f.recipe, f.Image())) {
    if (m.module_id == kMicrocodeId) {
      EXPECT_EQ(DecodeModuleAt(f.Image(), m.offset), expected);
    }
  }
}

TEST(MicrocodeTable, BootPointersThatLeadToNoTableGiveNoRows) {
  struct Case {
    const char* name;
    std::optional<std::uint16_t> pointer;
    std::vector<Bytes> blocks;
  };
  // The first two cases set the pointer itself. The last two leave it unset and put a block that
  // is no update in front of kA, which must not be found behind it.
  const Case cases[] = {
      {"pointer_ffff", 0xFFFF, {}},
      {"pointer_past_the_end", 0xFC00, {}},
      {"boot_code", std::nullopt, {PatternBytes(2048, 0x37), kA}},
      {"zeros", std::nullopt, {kEmpty, kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.microcode_pointer = c.pointer;
    f.recipe.boot_microcode = c.blocks;
    f.Build();
    const ToolRun list = RunIn(f.dir, {"--microcode-list", kImageName});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    // A missing table is no error: the exit status is 0 and the list says so in words. No modules
    // are set in the recipe, hence the last line too.
    EXPECT_EQ(list.out,
              "Microcode updates of bios.bin\n"
              "where       no.  CPUID     flags     revision  date        checksum\n"
              "The boot block has no microcode table.\n"
              "The image has no microcode module.\n");
    const ToolRun listing = RunIn(f.dir, {kImageName, "/D"});
    // The comparison runs to the end of the output, so a single row after the rule would fail it.
    EXPECT_EQ(listing.out.substr(listing.out.find("** Micro Code")),
              "** Micro Code Information **\n"
              "Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID\n"
              "------------------+--------------------+--------------------+-------------------\n");
    const auto doc = nlohmann::json::parse(RunIn(f.dir, {"--json", kImageName}).out);
    EXPECT_TRUE(doc["microcode"].empty()) << doc["microcode"].dump();
  }
}

}  // namespace
}  // namespace tolvex::test
