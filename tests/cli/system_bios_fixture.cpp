#include "tests/cli/system_bios_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/bytes.h"

namespace tolvex::test {
namespace {

constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr std::uint32_t kMinSystemBiosExtent = 0x10000;

bool AllErased(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

std::vector<std::uint8_t> ModuleAt(std::span<const std::uint8_t> image, std::uint32_t offset) {
  const std::uint32_t extent = LoadLe32(image, offset + 7) + image[offset] + 3u;
  const auto module = image.subspan(offset, extent);
  return {module.begin(), module.end()};
}

std::vector<std::uint8_t> LhasaDecoded(const ScratchDir& dir,
                                       std::span<const std::uint8_t> module) {
  // The closing byte of a module is the 0 that ends a one-module archive.
  std::vector<std::uint8_t> archive(module.begin(), module.end());
  archive.back() = 0;
  WriteFileBytes(dir / "module.lzh", archive);
  ToolOptions in_dir;
  in_dir.cwd = dir.path;
  const ToolRun run = RunTool(kLhasa, {"pq", "module.lzh"}, in_dir);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return {run.out.begin(), run.out.end()};
}

std::uint8_t SumOf(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

void ExpectReplaced(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                    const CensusImage& record, const nlohmann::json& doc,
                    const std::vector<std::uint8_t>& patched, const ScratchDir& dir) {
  const std::uint32_t at = record.system_bios->offset;
  const std::uint32_t old_extent = record.system_bios->extent;
  ASSERT_EQ(after.size(), before.size());
  const std::vector<std::uint8_t> module = ModuleAt(after, at);
  const auto new_extent = static_cast<std::uint32_t>(module.size());

  // The old header but for the sum (1), the sizes (7-14) and the data CRC
  // after the stored name.
  const std::size_t header = before[at] + 2u;
  const std::size_t crc_at = 22u + before[at + 21];
  ASSERT_EQ(after[at], before[at]);
  for (std::size_t i = 0; i < header; ++i) {
    if (i == 1 || (i >= 7 && i < 15) || i == crc_at || i == crc_at + 1) continue;
    EXPECT_EQ(after[at + i], before[at + i]) << "header byte " << i;
  }
  EXPECT_EQ(LhasaDecoded(dir, module), patched) << "lhasa decodes the new System BIOS";

  // The byte after the module is its sum.
  EXPECT_EQ(after[at + new_extent], SumOf(module));
  EXPECT_EQ(doc["sum_byte"]["offset"], at + new_extent);
  EXPECT_EQ(doc["system_bios"]["extent"], new_extent);

  const std::uint32_t chain = record.layout.chain_start;
  const std::uint32_t chain_end = record.layout.chain_end;
  if (chain == 0) {
    // Above the area: the chain stays, the module grows into erased bytes
    // only, and what it gave up is erased.
    EXPECT_EQ(doc["chain"]["moved"], 0);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + chain_end, after.begin()));
    if (new_extent < old_extent)
      EXPECT_TRUE(
          AllErased(std::span(after).subspan(at + new_extent + 1, old_extent - new_extent)));
    else
      EXPECT_TRUE(
          AllErased(std::span(before).subspan(at + old_extent + 1, new_extent - old_extent)));
  } else {
    const std::uint32_t moved_to = at + std::max(new_extent + 1, kMinSystemBiosExtent);
    EXPECT_EQ(doc["chain"]["start"], moved_to);
    EXPECT_EQ(doc["chain"]["moved"], std::int64_t{moved_to} - chain);
    EXPECT_EQ(doc["chain"]["end"], std::int64_t{chain_end} + moved_to - chain);
    EXPECT_TRUE(
        AllErased(std::span(after).subspan(at + new_extent + 1, moved_to - (at + new_extent + 1))));
    // The chain and the leftovers it carries, byte for byte in their new place.
    const std::uint32_t carried =
        chain_end - chain + doc["chain"]["leftover_bytes_moved"].get<std::uint32_t>();
    EXPECT_TRUE(std::equal(before.begin() + chain, before.begin() + chain + carried,
                           after.begin() + moved_to));
    if (moved_to < chain) {
      EXPECT_TRUE(AllErased(std::span(after).subspan(moved_to + carried, chain - moved_to)));
    }
    // Data further on stays where it is.
    for (const CensusRun& run : record.between_chain_and_area_end) {
      if (run.offset < chain + carried) continue;
      EXPECT_TRUE(std::equal(before.begin() + run.offset, before.begin() + run.offset + run.length,
                             after.begin() + run.offset))
          << "data at " << run.offset;
    }
  }

  // Every module decodes, every place is sound.
  WriteFileBytes(dir / "after.bin", after);
  const ToolRun verify = RunTolvex({"--verify", "after.bin"}, PlainRunIn(dir));
  EXPECT_EQ(verify.exit_status, 0) << verify.out;
  EXPECT_NE(verify.out.find("after.bin: 0 faults"), std::string::npos) << verify.out;
}

}  // namespace tolvex::test
