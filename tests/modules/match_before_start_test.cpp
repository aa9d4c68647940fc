// A damaged module whose first match reaches back before its own first byte
// decodes the same way whatever the run decoded before it: the history starts
// as blanks, as the independent LHA readers have it, in --verify and in every
// extract of a run, and the CRC each reports is the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr const char* kBsdtar = "/usr/bin/bsdtar";
constexpr std::uint32_t kMatchLength = 165;

// MSB-first bits from groups of '0'/'1'; blanks only separate groups.
Bytes PackBits(std::string_view pattern) {
  Bytes out;
  unsigned filled = 0;
  for (char c : pattern) {
    if (c != '0' && c != '1') continue;
    if (filled % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (filled % 8));
    ++filled;
  }
  return out;
}

// One block of one code: a match of 165 bytes at distance 4097, all of it
// before the module's first byte.
Bytes MatchBeforeStartStream() {
  return PackBits(
      "0000000000000001"          // one code in the block
      "00100 000 000 001 00 001"  // length codes: a zero run (2) and length 1 (3), one bit each
      "111111110"                 // 510 literal/length lengths:
      "0 001000110 1"             //   90 absent, byte 'Z' one bit (code 0)
      "0 100110011 1"             //   327 absent, length 165 one bit (code 1)
      "0 001000111"               //   91 absent
      "0000 1101"                 // distances: the one class 13, by lookup alone
      "1 000000000000");          // the match: distance 4096 + 0 (position - 4097)
}

// The module as an image holds it: a stored module of the expected data
// gives the header (and its CRC), then method, sizes and data become the
// packed stream's.
Bytes PackedModule(std::uint16_t id, const std::string& name, const Bytes& decoded,
                   std::uint16_t crc_flip) {
  Bytes raw = MakeModuleBytes(RomModule(id, name, decoded));
  const std::size_t h = raw[0];
  const Bytes stream = MatchBeforeStartStream();
  raw.resize(h + 2);
  raw.insert(raw.end(), stream.begin(), stream.end());
  raw[5] = '5';
  const auto packed = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) raw[7 + i] = static_cast<std::uint8_t>(packed >> (8 * i));
  raw[h - 3] ^= static_cast<std::uint8_t>(crc_flip);
  raw[h - 2] ^= static_cast<std::uint8_t>(crc_flip >> 8);
  unsigned sum = 0;
  for (std::size_t i = 2; i < h + 2; ++i) sum += raw[i];
  raw[1] = static_cast<std::uint8_t>(sum);
  return raw;
}

std::uint16_t HeaderCrc(const Bytes& module) {
  const std::size_t h = module[0];
  return static_cast<std::uint16_t>(module[h - 3] | (module[h - 2] << 8));
}

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MatchBeforeStart, DecodesToBlanksLikeTheIndependentReaders) {
  const Bytes blanks(kMatchLength, ' ');
  const Bytes sound = PackedModule(0x4001, "CPUCODE.BIN", blanks, 0);
  ScratchDir readers;
  Bytes archive = sound;
  archive.push_back(0);
  WriteFileBytes(readers / "m.lzh", archive);
  ToolOptions in;
  in.cwd = readers.path;
  const ToolRun lhasa = RunTool(kLhasa, {"pq", "m.lzh"}, in);
  EXPECT_EQ(lhasa.exit_status, 0) << lhasa.err;
  EXPECT_EQ(TextBytes(lhasa.out), blanks);
  const ToolRun tar = RunTool(kBsdtar, {"-xOf", "m.lzh"}, in);
  EXPECT_EQ(tar.exit_status, 0) << tar.err;
  EXPECT_EQ(TextBytes(tar.out), blanks);

  // The header's CRC is the blanks' one: only a decode that starts from
  // what an earlier module left finds the module damaged.
  const std::vector<TestModule> befores = {
      MakeTestModule(0x4012, "OEM.BIN", PatternBytes(9000, 1), true),
      MakeTestModule(0x4012, "OEM.BIN", PatternBytes(12000, 7), true),
  };
  for (const TestModule& before : befores) {
    ToolFixture f;
    f.recipe.modules = {before, TestModule{.raw = sound}};
    f.Build();
    const ToolRun run =
        f.Run({"/oem0", "extract", "/cpucode", "extract", "/err"}, "oem.bin\ncpu.bin\n");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(ReadFileBytes(f.dir / "oem.bin"), before.data);
    EXPECT_EQ(ReadFileBytes(f.dir / "cpu.bin"), blanks) << run.out;
    const ToolRun verify = RunIn(f.dir, {"--verify", kImageName});
    EXPECT_FALSE(Has(verify.out, "CPUCODE.BIN\" does not decode")) << verify.out;
    EXPECT_FALSE(Has(verify.out, "CRC error")) << verify.out;
  }
}

TEST(MatchBeforeStart, ADamagedModuleReportsOneCrcWhateverCameBefore) {
  const Bytes blanks(kMatchLength, ' ');
  const Bytes damaged = PackedModule(0x4001, "CPUCODE.BIN", blanks, 0x5A5A);
  const std::string header_crc = Hex4(HeaderCrc(damaged));
  const std::string data_crc = Hex4(HeaderCrc(MakeModuleBytes(RomModule(0x4001, "X", blanks))));
  const std::string verdict =
      "CRC error: the header says " + header_crc + ", the data gives " + data_crc;

  const std::vector<std::vector<TestModule>> befores = {
      {},
      {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(9000, 1), true)},
      {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(20000, 9), true),
       MakeTestModule(0x4013, "OEM1.BIN", PatternBytes(8500, 4), true)},
  };
  for (std::size_t i = 0; i < befores.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    ToolFixture f;
    f.recipe.modules = befores[i];
    f.recipe.modules.push_back(TestModule{.raw = damaged});
    f.Build();

    const ToolRun verify = RunIn(f.dir, {"--verify", kImageName});
    EXPECT_EQ(verify.exit_status, 1) << verify.out;
    EXPECT_TRUE(Has(verify.out, "does not decode: " + verdict)) << verify.out;

    std::vector<std::string> args;
    std::string answers;
    if (!befores[i].empty()) {
      args = {"/oem0", "extract"};
      answers = "oem.bin\n";
    }
    for (const char* word : {"/cpucode", "extract", "/err"}) args.push_back(word);
    answers += "cpu.bin\n";
    const ToolRun extract = f.Run(args, answers);
    EXPECT_EQ(extract.exit_status, 1) << extract.out;
    EXPECT_TRUE(Has(extract.out, "[CPUCODE] ROM \"CPUCODE.BIN\" is damaged (" + verdict + ")"))
        << extract.out;
    EXPECT_EQ(ReadFileBytes(f.dir / "cpu.bin.damaged"), blanks);
    EXPECT_EQ(f.Image(), f.before);
  }
}

}  // namespace
}  // namespace tolvex::test
