// The System BIOS taken out and put back on the twin of every census image,
// through the real binary: the extract is what lhasa decodes, the extracted
// file put back changes nothing, and a patched one of the same size is
// re-encoded under the old header, followed by its sum byte, with the chain
// moved by the extent rule (in front) or left where it is (above the area);
// lhasa decodes the new module to the patched bytes and the image verifies.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/cli/system_bios_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

class SystemBiosTwin : public testing::TestWithParam<std::size_t> {};

TEST_P(SystemBiosTwin, ExtractAndReplaceAsTheRuleSays) {
  const CensusImage& record = CachedCensus().at(GetParam());
  const CensusModule& bios = *record.system_bios;
  const std::vector<std::uint8_t>& twin = CachedTwin(record);
  ScratchDir dir;
  const ToolOptions run = PlainRunIn(dir);
  WriteFileBytes(dir / "bios.bin", twin);

  // The extract is the module as an independent decoder reads it.
  const ToolRun extract = RunTolvex({"-q", "--system-bios-extract", "sys.bin", "bios.bin"}, run);
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  const std::vector<std::uint8_t> system = ReadFileBytes(dir / "sys.bin");
  EXPECT_EQ(system, LhasaDecoded(dir, ModuleAt(twin, bios.offset)));
  const ToolRun to_pipe = RunTolvex({"-q", "--system-bios-extract", "-", "bios.bin"}, run);
  EXPECT_EQ(to_pipe.exit_status, 0) << to_pipe.err;
  EXPECT_EQ(to_pipe.out, std::string(system.begin(), system.end()));

  // The same bytes back: the image as it was, nothing moved.
  const ToolRun same = RunTolvex({"-q", "--system-bios-replace", "sys.bin", "bios.bin"}, run);
  ASSERT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), twin);
  EXPECT_NE(same.out.find("The System BIOS is unchanged"), std::string::npos) << same.out;

  // A patched System BIOS of the same size.
  std::vector<std::uint8_t> patched = system;
  const std::uint32_t id_at = *record.system_code->bios_id_offset;
  patched[id_at] = patched[id_at] == 'Q' ? 'R' : 'Q';
  WriteFileBytes(dir / "patched.bin", patched);
  const ToolRun replace =
      RunTolvex({"-q", "--json", "--system-bios-replace", "patched.bin", "bios.bin"}, run);
  ASSERT_EQ(replace.exit_status, 0) << replace.out << replace.err;
  const json doc = json::parse(replace.out);
  const std::vector<std::uint8_t> after = ReadFileBytes(dir / "bios.bin");
  ExpectReplaced(twin, after, record, doc, patched, dir);
  // The patch lies in the top 64 KB: where they summed to 0, they no longer do.
  bool sum_notice = false;
  for (const json& notice : doc["notices"])
    sum_notice = sum_notice || notice.get<std::string>().find("summed to 0") != std::string::npos;
  EXPECT_EQ(sum_notice, record.system_code->f000_sum_zero) << doc.dump(2);
}

std::string TwinName(const testing::TestParamInfo<std::size_t>& info) {
  std::string name = CachedCensus().at(info.param).image;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Census, SystemBiosTwin,
                         testing::Range(std::size_t{0}, CachedCensus().size()), TwinName);

}  // namespace
}  // namespace tolvex::test
