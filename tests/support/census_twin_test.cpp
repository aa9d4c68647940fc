// The twins against the census they are made from: read back by the test's
// own chain reader and by an independent LHA decoder, every fact the builder
// promises is where the census puts it.
#include "tests/support/census_twin.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/bytes.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"
#include "tests/support/twin_system_code.h"

namespace tolvex::test {
namespace {

constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr const char* kJlha = "/usr/bin/jlha";

const std::vector<CensusImage>& Census() { return CachedCensus(); }

// A stored name masked the way the census masks it.
std::string Shape(const std::string& name) {
  std::string shape;
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') {
      shape += 'x';
    } else if (c >= 'A' && c <= 'Z') {
      shape += 'X';
    } else if (c >= '0' && c <= '9') {
      shape += '9';
    } else if (c >= 0x20 && c < 0x7F) {
      shape += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shape += escaped;
    }
  }
  return shape;
}

void ExpectHeader(const std::string& where, const CensusModule& want, const ChainModule& got) {
  SCOPED_TRACE(where);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.header.header_size, want.header_size);
  EXPECT_EQ(std::string(got.header.method.data(), 5), want.method);
  EXPECT_EQ(got.header.packed_size, want.packed_size);
  EXPECT_EQ(got.header.unpacked_size, want.unpacked_size);
  EXPECT_EQ(got.header.module_id, want.module_id);
  EXPECT_EQ(got.header.id_offset, want.id_offset);
  EXPECT_EQ(got.header.attribute, want.attribute);
  EXPECT_EQ(got.header.level, want.level);
  EXPECT_EQ(got.header.name.size(), want.name_length);
  EXPECT_EQ(Shape(got.header.name), want.name_shape);
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                std::size_t n) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// One case per twin: the cases run side by side.
class EveryTwin : public testing::TestWithParam<std::size_t> {
 protected:
  const CensusImage& record = Census().at(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Census, EveryTwin, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

TEST_P(EveryTwin, HasTheCensusStructure) {
  const auto& twin = CachedTwin(record);
  ASSERT_EQ(twin.size(), record.size);

  const auto chain = ReadChainBack(twin, record.layout.chain_start, record.size);
  ASSERT_EQ(chain.size(), record.modules.size());
  for (std::size_t i = 0; i < chain.size(); ++i)
    ExpectHeader("module " + std::to_string(i), record.modules[i], chain[i]);
  if (record.system_bios) {
    const auto bios = ReadChainBack(twin, record.system_bios->offset, record.size);
    ASSERT_FALSE(bios.empty());
    ExpectHeader("System BIOS", *record.system_bios, bios[0]);
  }

  // The runs of non-erased bytes between the chain end and the area end.
  std::vector<CensusRun> runs;
  for (std::uint32_t at = record.layout.chain_end; at < record.layout.area_end; ++at) {
    if (twin[at] == 0xFF) continue;
    std::uint32_t end = at;
    while (end < record.layout.area_end && twin[end] != 0xFF) ++end;
    runs.push_back({at, end - at, Slice(twin, at, end - at)});
    at = end;
  }
  ASSERT_EQ(runs.size(), record.between_chain_and_area_end.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].offset, record.between_chain_and_area_end[i].offset);
    EXPECT_EQ(runs[i].length, record.between_chain_and_area_end[i].length);
    if (record.between_chain_and_area_end[i].bytes) {
      EXPECT_EQ(runs[i].bytes, record.between_chain_and_area_end[i].bytes);
    }
  }

  const CensusMarker& m = *record.marker;
  EXPECT_EQ(Slice(twin, m.offset, 6), (std::vector<std::uint8_t>{'*', 'B', 'B', 'S', 'S', '*'}));
  EXPECT_EQ(LoadLe16(twin, m.offset + 8), m.page_word);
  EXPECT_EQ(LoadLe16(twin, m.offset + 12), m.area_end_word);
  EXPECT_EQ(LoadLe16(twin, m.offset + 18), m.block_word);
  EXPECT_EQ(LoadLe16(twin, m.offset + 33), m.microcode_pointer);
  EXPECT_EQ((twin[m.offset - 26] & 2) != 0, m.block_flag);
  if (record.checksums) {
    for (const auto& place : {record.checksums->byte_pair, record.checksums->word})
      if (place) {
        EXPECT_EQ(Slice(twin, place->offset, place->stored.size()), place->stored);
      }
  }
  for (std::size_t i = 0; i < record.boot_microcode.size(); ++i) {
    const std::size_t at = record.boot_microcode_offset + i * kMicrocodeBlockSize;
    EXPECT_EQ(LoadLe32(twin, at + 12), record.boot_microcode[i].cpuid);
    EXPECT_EQ(LoadLe32(twin, at + 4), record.boot_microcode[i].revision);
  }
}

// Every module of every twin, System BIOS included, decodes with lhasa to
// its unpacked size with the right CRC; jlha reads the twins whose modules
// take every path of the builder (stored, a hand-made one-value stream,
// padded codec output, pictures and offset-table microcode). The modules go
// into one archive per twin: each module's closing 0 byte is dropped but the
// last one's, which ends the archive.
TEST_P(EveryTwin, IndependentDecodersReadEveryModule) {
  ScratchDir dir;
  ToolOptions in_dir;
  in_dir.cwd = dir.path;
  const auto& twin = CachedTwin(record);
  std::vector<CensusModule> modules = record.modules;
  if (record.system_bios) modules.push_back(*record.system_bios);
  std::vector<std::uint8_t> archive;
  std::uint64_t unpacked = 0;
  for (const CensusModule& m : modules) {
    const auto bytes = Slice(twin, m.offset, m.extent - 1);
    archive.insert(archive.end(), bytes.begin(), bytes.end());
    unpacked += m.unpacked_size;
  }
  archive.push_back(0);
  WriteFileBytes(dir / "twin.lzh", archive);
  const ToolRun test = RunTool(kLhasa, {"t", "twin.lzh"}, in_dir);
  EXPECT_EQ(test.exit_status, 0) << test.out << test.err;
  EXPECT_EQ(test.out.find("rror"), std::string::npos) << test.out;
  const ToolRun print = RunTool(kLhasa, {"pq", "twin.lzh"}, in_dir);
  EXPECT_EQ(print.out.size(), unpacked);
  if (record.image == "image-093" || record.image == "image-107" || record.image == "image-010" ||
      record.image == "image-035") {
    const ToolRun jlha = RunTool(kJlha, {"t", "twin.lzh"}, in_dir);
    EXPECT_EQ(jlha.exit_status, 0);
    std::size_t tested = 0;
    for (std::size_t at = jlha.out.find("Tested"); at != std::string::npos;
         at = jlha.out.find("Tested", at + 1))
      ++tested;
    EXPECT_EQ(tested, modules.size()) << jlha.out << jlha.err;
    EXPECT_EQ((jlha.out + jlha.err).find("Exception"), std::string::npos) << jlha.err;
  }
}

bool Holds(const std::string& data, std::span<const std::uint8_t> what) {
  return data.find(std::string(what.begin(), what.end())) != std::string::npos;
}

// The facts of the decoded System BIOS and XGROUP modules, decoded by lhasa:
// the BIOS ID string of the census shape at its place and NUL-ended, the
// date 11 bytes before the end, the top 64 KB summing to 0 where the census
// says so, the VESA call only where the census has one, and the byte after
// the System BIOS module off the module's own sum as the census's stored
// byte is off the real one (equal in every census image).
TEST_P(EveryTwin, SystemCodeFactsAreWhereTheCensusPutsThem) {
  ScratchDir dir;
  ToolOptions in_dir;
  in_dir.cwd = dir.path;
  ASSERT_TRUE(record.system_bios && record.system_code);
  const CensusSystemCode& code = *record.system_code;
  const auto& twin = CachedTwin(record);
  const CensusModule& bios = *record.system_bios;

  ASSERT_TRUE(code.sum_byte_offset);
  const auto module = Slice(twin, bios.offset, bios.extent);
  EXPECT_EQ(*code.sum_byte_offset, bios.offset + bios.extent);
  EXPECT_EQ(static_cast<std::uint8_t>(twin[*code.sum_byte_offset] - ByteSum(module)),
            static_cast<std::uint8_t>(code.sum_byte_stored - code.sum_of_module));
  EXPECT_EQ(ByteSum(module), code.sum_of_module) << "the padding gives the real module's sum";

  std::vector<CensusModule> decoded = {bios};
  for (const CensusModule& m : record.modules)
    if (m.module_id == kXgroupNewerId || m.module_id == kXgroupOlderId) decoded.push_back(m);
  std::vector<std::string> data;
  for (const CensusModule& m : decoded) {
    auto bytes = Slice(twin, m.offset, m.extent);
    WriteFileBytes(dir / "one.lzh", bytes);
    data.push_back(RunTool(kLhasa, {"pq", "one.lzh"}, in_dir).out);
    ASSERT_EQ(data.back().size(), m.unpacked_size);
  }
  const std::string& system = data[0];

  ASSERT_TRUE(code.bios_id_offset);
  const std::size_t nul = system.find('\0', *code.bios_id_offset);
  ASSERT_NE(nul, std::string::npos);
  EXPECT_EQ(Shape(system.substr(*code.bios_id_offset, nul - *code.bios_id_offset)),
            code.bios_id_shape);
  ASSERT_TRUE(code.bios_date_offset);
  EXPECT_EQ(*code.bios_date_offset, system.size() - 11);
  EXPECT_EQ(Shape(system.substr(*code.bios_date_offset, 8)), code.bios_date_shape);
  const auto top = std::span(reinterpret_cast<const std::uint8_t*>(system.data()), system.size())
                       .last(kF000Segment);
  EXPECT_EQ(ByteSum(top) == 0, code.f000_sum_zero);
  bool vesa = false;
  for (const std::string& d : data) vesa = vesa || Holds(d, kVesaModeCall);
  EXPECT_EQ(vesa, code.sets_vesa_mode);
}

}  // namespace
}  // namespace tolvex::test
