// The checksum places have one rule: the pass writes where --rewrite-checksums
// says it does, --verify names the same places, and --diff names those bytes
// after them and nothing else so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lines of text that contain what.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.find(what) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The twin of census image-004, whose layout most census images share: the
// pass writes the word at 1E054h there, and the byte at 1F010h is the boot
// block's, however the block flag reads.
TEST(ChecksumPlaces, ABootBlockByteIsNoChecksumPlaceAnywhere) {
  const CensusImage* record = nullptr;
  for (const CensusImage& image : CachedCensus())
    if (image.image == "image-004") record = &image;
  ASSERT_NE(record, nullptr);
  ScratchDir dir;
  const ToolOptions in = PlainRunIn(dir);
  WriteFileBytes(dir / "a.bin", CachedTwin(*record));
  Bytes changed = CachedTwin(*record);
  changed.at(0x1F010) ^= 0x5A;
  WriteFileBytes(dir / "b.bin", changed);

  const ToolRun diff = RunTolvex({"--diff", "a.bin", "b.bin"}, in);
  EXPECT_EQ(LinesWith(diff.out, "1F010h"),
            std::vector<std::string>{"bytes     1F010h          1 byte differs: boot block"})
      << diff.out;

  const ToolRun pass = RunTolvex({"--rewrite-checksums", "--dry-run", "b.bin"}, in);
  EXPECT_EQ(pass.exit_status, 0) << pass.out << pass.err;
  EXPECT_EQ(LinesWith(pass.out, "checksum word at 1E054h:").size(), 1u) << pass.out;
  EXPECT_TRUE(LinesWith(pass.out, "checksum block").empty()) << pass.out;

  const ToolRun verify = RunTolvex({"--verify", "b.bin"}, in);
  EXPECT_EQ(LinesWith(verify.out, "rewrite the checksum word at 1E054h:").size(), 1u) << verify.out;
  EXPECT_TRUE(LinesWith(verify.out, "checksum block").empty()) << verify.out;
}

// The places --diff names on the twin after a pass, each checked against
// what the pass said it changed.
unsigned ComparedPlaces(const CensusImage& record) {
  ScratchDir dir;
  const ToolOptions in = PlainRunIn(dir);
  Bytes image = CachedTwin(record);
  // A byte of the boot block changed by hand, so that the sums are off.
  image.at(image.size() - 0x2000) ^= 0x11;
  WriteFileBytes(dir / "before.bin", image);
  WriteFileBytes(dir / "after.bin", image);
  const ToolRun pass = RunTolvex({"--rewrite-checksums", "after.bin"}, in);
  if (pass.exit_status != 0) return 0;  // a layout the pass never writes to
  const ToolRun diff = RunTolvex({"--diff", "before.bin", "after.bin"}, in);
  unsigned compared = 0;
  for (const std::string& line : LinesWith(diff.out, "bytes     ")) {
    const std::string place = line.substr(line.rfind(": ") + 2);
    const std::string from = line.substr(10, line.find('h') - 10 + 1);
    EXPECT_EQ(place.rfind("checksum ", 0), 0u) << line;
    // A block may differ in several stretches; the pass names it once.
    const std::string said =
        place == "checksum block" ? place + " at " : place + " at " + from + ":";
    EXPECT_EQ(LinesWith(pass.out, said).size(), 1u) << line << "\n" << pass.out;
    ++compared;
  }
  // What the pass wrote, --diff names.
  EXPECT_EQ(compared > 0, ReadFileBytes(dir / "after.bin") != image) << diff.out;
  return compared;
}

// One case per twin, so that ctest runs them side by side.
class PlacesOfTwin : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(Census, PlacesOfTwin, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

// On every twin: the bytes a pass changes, as --diff names them, are the
// places the pass said it changed, by the same names.
TEST_P(PlacesOfTwin, DiffNamesWhatThePassWrote) { ComparedPlaces(CachedCensus().at(GetParam())); }

// The common layout has places of both kinds the pass rewrites there.
TEST(ChecksumPlaces, DiffNamesWhatThePassWroteOnTheCommonLayout) {
  EXPECT_GE(ComparedPlaces(CensusRecord(CachedCensus(), "image-004")), 2u);
}

}  // namespace
}  // namespace tolvex::test
