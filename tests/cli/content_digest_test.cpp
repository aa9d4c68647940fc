// The SHA-256 of every module's decoded contents and of its packed data, in
// the --json listing and the --extract-all manifest, checked against
// sha256sum of the extracted files and of the packed bytes cut from the
// image; the same contents give the same digest whatever the header says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return json::parse(in);
}

// What sha256sum says of the file.
std::string Sha256sum(const std::filesystem::path& file) {
  ToolOptions options;
  options.cwd = file.parent_path();
  const ToolRun run = RunTool("/usr/bin/env", {"sha256sum", "--", file.string()}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out.substr(0, 64);
}

// The packed data of the module at offset, cut from the image into a file.
std::filesystem::path CutPacked(const ScratchDir& dir, const Bytes& image, std::uint32_t offset,
                                std::uint32_t packed_size, const std::string& name) {
  const std::size_t start = offset + image[offset] + 2;
  const Bytes packed(image.begin() + static_cast<std::ptrdiff_t>(start),
                     image.begin() + static_cast<std::ptrdiff_t>(start + packed_size));
  WriteFileBytes(dir / name, packed);
  return dir / name;
}

TEST(ContentDigest, ManifestDigestsAreThoseOfTheFilesAndThePackedBytes) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "PACKED.BIN", PatternBytes(3000, 1), true),
                    MakeTestModule(0x4013, "STORED.BIN", PatternBytes(700, 2)),
                    MakeTestModule(0x4014, "BAD.BIN", PatternBytes(500, 3), true),
                    MakeTestModule(0x4015, "EMPTY.BIN", {})};
  Bytes bad = MakeModuleBytes(recipe.modules[2]);
  bad[bad.size() - 10] ^= 0x55;  // its data no longer matches its CRC
  recipe.modules[2].raw = bad;
  ScratchDir dir;
  const Bytes image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, PlainRunIn(dir));
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;  // the bad one
  const json manifest = ReadJson(dir / "out" / "manifest.json");
  ASSERT_EQ(manifest["modules"].size(), recipe.modules.size() + 1);
  ScratchDir cuts;
  for (const json& m : manifest["modules"]) {
    const std::string file = m["file"];
    SCOPED_TRACE(file);
    const std::filesystem::path packed =
        CutPacked(cuts, image, m["offset"], m["packed_size"], "packed" + file);
    EXPECT_EQ(m["packed_sha256"], Sha256sum(packed));
    if (m["index"] == 3) {
      EXPECT_TRUE(m["sha256"].is_null());
      EXPECT_NE(m["decode_error"].get<std::string>().find("CRC"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(m["decode_error"].is_null());
    EXPECT_EQ(m["sha256"], Sha256sum(dir / "out" / file));
  }
  // A stored module's packed data is its contents.
  EXPECT_EQ(manifest["modules"][2]["sha256"], manifest["modules"][2]["packed_sha256"]);
  EXPECT_NE(manifest["modules"][1]["sha256"], manifest["modules"][1]["packed_sha256"]);
}

// One ROM and one logo in two images under other names, IDs and methods:
// the decoded digests meet, the packed ones only where the bytes are alike.
TEST(ContentDigest, SameContentsSameDigestWhateverTheHeader) {
  const Bytes logo = PatternBytes(5000, 7);
  const Bytes rom = PatternBytes(2048, 9);
  TestImageSpec first;
  first.modules = {MakeTestModule(0x4012, "LOGO.BMP", logo, true),
                   MakeTestModule(0x4013, "ROM.BIN", rom, true)};
  TestImageSpec second;
  second.size = kSize256K;
  second.modules = {MakeTestModule(0x4016, "ROM-COPY.BIN", rom, true),
                    MakeTestModule(0x4017, "OTHER", PatternBytes(100, 1)),
                    MakeTestModule(0x4018, "logo.bmp", logo, false)};
  ScratchDir dir;
  WriteFileBytes(dir / "a.bin", BuildTestImage(first));
  WriteFileBytes(dir / "b.bin", BuildTestImage(second));
  json docs[2];
  for (int i = 0; i < 2; ++i) {
    const ToolRun run = RunTolvex({"--json", i == 0 ? "a.bin" : "b.bin"}, PlainRunIn(dir));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    docs[i] = json::parse(run.out);
  }
  const json& a = docs[0]["modules"];
  const json& b = docs[1]["modules"];
  for (const json& m : {a[0], a[1], a[2], b[0], b[1], b[2], b[3]}) {
    EXPECT_TRUE(m["sha256"].is_string()) << m.dump();
    EXPECT_EQ(m["sha256"].get<std::string>().size(), 64u);
  }
  EXPECT_EQ(a[1]["sha256"], b[3]["sha256"]);  // the logo, packed and stored
  EXPECT_NE(a[1]["packed_sha256"], b[3]["packed_sha256"]);
  EXPECT_EQ(a[2]["sha256"], b[1]["sha256"]);  // the ROM, packed alike
  EXPECT_EQ(a[2]["packed_sha256"], b[1]["packed_sha256"]);
  EXPECT_NE(a[1]["sha256"], a[2]["sha256"]);
}

}  // namespace
}  // namespace tolvex::test
