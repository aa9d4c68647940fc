// The microcode options on the census twins: --microcode-list shows the
// updates the census records for the module (in either form) and for the
// boot block, and on every twin whose module is an offset table an update
// taken out and added back leaves the set it had, still in that form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "base/hex_text.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// The packed date is read as hex digits: the year in the low 16 bits, the day in the next byte,
// the month in the top byte. Since %X prints BCD digits as they are, 0x09282004 gives "2004-09-28"
// with no conversion.
std::string Date(std::uint32_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%02X-%02X", date & 0xFFFFu, date >> 24,
                (date >> 16) & 0xFFu);
  return text;
}

// The census's record of one block, in the words of --microcode-list --json.
json Expected(const CensusUpdate& u) {
  // An empty slot has no further fields to compare, so its record is this one key; Listed() cuts
  // the tool's entry down to the same shape.
  if (u.empty) return {{"empty_slot", true}};
  return {{"empty_slot", false},
          {"header_version", u.header_version},
          {"cpuid", HexDigits(u.cpuid, 4)},
          {"flags", HexDigits(u.flags, 2)},
          {"revision", HexDigits(u.revision, 2)},
          {"date", Date(u.date)},
          {"loader_revision", u.loader},
          {"checksum_valid", u.sum_ok}};
}

// Keeps just the keys Expected() builds, so that other fields of an entry, such as "source" and
// "update", cannot make the two records unequal.
json Listed(const json& entry) {
  if (entry["empty_slot"] == true) return {{"empty_slot", true}};
  json out;
  for (const char* key : {"empty_slot", "header_version", "cpuid", "flags", "revision", "date",
                          "loader_revision", "checksum_valid"})
    out[key] = entry[key];
  return out;
}

json MicrocodeList(const ScratchDir& dir) {
  // The caller must have written twin.bin into dir first. The status check is an EXPECT because
  // gtest's ASSERT macros need a function that returns void.
  const ToolRun run = RunTolvex({"--json", "--microcode-list", "twin.bin"}, {.cwd = dir.path});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return json::parse(run.out);
}

// The order of the document is kept, so comparing the result with the census checks the order and
// number of blocks as well as their fields.
std::vector<json> Entries(const json& doc, const char* source) {
  std::vector<json> out;
  for (const auto& e : doc["updates"])
    if (e["source"] == source) out.push_back(Listed(e));
  return out;
}

// One case per twin: the cases run side by side.
class MicrocodeOfEveryTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, MicrocodeOfEveryTwin, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

TEST_P(MicrocodeOfEveryTwin, TheListShowsTheCensusUpdates) {
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  const json doc = MicrocodeList(dir);
  std::vector<json> module, boot;
  if (image.microcode)
    for (const CensusUpdate& u : image.microcode->blocks) module.push_back(Expected(u));
  for (const CensusUpdate& u : image.boot_microcode) boot.push_back(Expected(u));
  EXPECT_EQ(Entries(doc, "module"), module);
  EXPECT_EQ(Entries(doc, "boot block"), boot);
  EXPECT_EQ(doc["boot_block_table"]["found"], !image.boot_microcode.empty());
  if (image.microcode) {
    EXPECT_EQ(doc["module"]["form"], image.microcode->form);
  }
}

using UpdateKey = std::tuple<std::string, std::string, std::string>;  // CPUID, flags, revision

// Sorted, because an update added back may stand at another place in the table. Duplicates are
// kept, so a doubled or lost update still shows as a difference.
std::vector<UpdateKey> ModuleUpdates(const json& doc) {
  std::vector<UpdateKey> keys;
  for (const auto& e : doc["updates"])
    if (e["source"] == "module" && e["update"] == true)
      keys.emplace_back(e["cpuid"], e["flags"], e["revision"]);
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool HasAnOffsetTable(const CensusImage& image) {
  return image.microcode && image.microcode->form == "offset table";
}

TEST(MicrocodeTwins, EightTwinsHaveAnOffsetTable) {
  EXPECT_EQ(TwinIndices(HasAnOffsetTable).size(), 8u) << "the census's twins with an offset table";
}

class MicrocodeOfTableTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& image = CachedCensus().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, MicrocodeOfTableTwin,
                         testing::ValuesIn(TwinIndices(HasAnOffsetTable)),
                         [](const auto& info) { return TwinCaseName(info.param); });

TEST_P(MicrocodeOfTableTwin, AnUpdateTakenOutAndAddedBackLeavesTheSetInTheTableForm) {
  ScratchDir dir;
  WriteFileBytes(dir / "twin.bin", CachedTwin(image));
  const json before = MicrocodeList(dir);
  // The last update whose CPUID no other update of the module shares.
  std::string cpuid;
  for (const auto& e : before["updates"]) {
    if (e["source"] != "module" || e["update"] != true) continue;
    const auto same = std::count_if(before["updates"].begin(), before["updates"].end(),
                                    [&](const json& o) { return o["cpuid"] == e["cpuid"]; });
    if (same == 1) cpuid = e["cpuid"];
  }
  ASSERT_FALSE(cpuid.empty());
  const ToolOptions here{.cwd = dir.path};
  ASSERT_EQ(RunTolvex({"--microcode-extract", "out", "twin.bin"}, here).exit_status, 0);
  const ToolRun removed = RunTolvex({"--microcode-remove", cpuid, "twin.bin"}, here);
  ASSERT_EQ(removed.exit_status, 0) << removed.out << removed.err;
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
    if (entry.path().filename().string().starts_with("cpu" + cpuid)) file = entry.path().string();
  const ToolRun added = RunTolvex({"--microcode-add", file, "twin.bin"}, here);
  ASSERT_EQ(added.exit_status, 0) << added.out << added.err;
  const json after = MicrocodeList(dir);
  EXPECT_EQ(after["module"]["form"], "offset table");
  EXPECT_EQ(ModuleUpdates(after), ModuleUpdates(before));
  const ToolRun verify = RunTolvex({"--verify", "twin.bin"}, here);
  EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
}

}  // namespace
}  // namespace tolvex::test
