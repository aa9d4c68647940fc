// `tolvex --extract-all DIR IMAGE` through the real binary: every module in
// DIR, named safely whatever its stored name, and manifest.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;

// Runs `tolvex --extract-all` on synthetic images and checks the directory it fills against the
// manifest it writes there. Each test builds an image from a recipe, runs the tool inside a
// scratch directory with the options made here, then compares files, manifest entries and exit
// status with what went into the recipe. Entry 0 of the manifest is the system BIOS that
// BuildTestImage adds, so entry i belongs to the recipe's module i - 1. The options clear `_last`
// and `NO_COLOR`, so the caller's environment cannot change a run.
ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

// A missing or empty file makes the parse throw, so a manifest that was not written fails the test
// instead of reading as an empty one.
json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return json::parse(in);
}

TEST(ExtractAll, HostileNamesStayInsideTheDirectory) {
  const std::vector<std::string> names = {"../../escape.bin",
                                          "/tmp/absolute.bin",
                                          ".hidden",
                                          std::string("ctl\x01\x1b[2J", 8),
                                          "C:\\DOS\\PATH.ROM",
                                          "",
                                          "..",
                                          "\xe9t\xe9.bin"};
  TestImageSpec recipe;
  // Eight names give the IDs 4012h to 4019h, one each, and sizes from 100 to 107 bytes, so
  // contents saved under the wrong name would show. Even entries are packed and odd ones stored.
  for (std::size_t i = 0; i < names.size(); ++i)
    recipe.modules.push_back(MakeTestModule(static_cast<std::uint16_t>(0x4012 + i % 8), names[i],
                                            PatternBytes(100 + i, static_cast<std::uint8_t>(i)),
                                            i % 2 == 0));
  ScratchDir dir;
  const auto image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"bios.bin", "out"}));
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);

  const json manifest = ReadJson(dir / "out" / "manifest.json");
  ASSERT_EQ(manifest["modules"].size(), names.size() + 1);
  std::vector<std::string> expected_files = {"manifest.json"};
  for (std::size_t i = 0; i < manifest["modules"].size(); ++i) {
    const json& m = manifest["modules"][i];
    const std::string file = m["file"];
    expected_files.push_back(file);
    EXPECT_TRUE(m["error"].is_null()) << file;
    EXPECT_EQ(file.find('/'), std::string::npos) << file;
    EXPECT_EQ(file.find('\\'), std::string::npos) << file;
    EXPECT_NE(file.front(), '.') << file;
    // The cast matters where char is signed: a byte such as E9h would otherwise be negative and
    // fail a check meant for control characters.
    for (const char c : file) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << file;
    // The system BIOS has no entry in the recipe to compare with; its file name has been checked
    // like the others by now.
    if (i == 0) continue;
    EXPECT_EQ(ReadFileBytes(dir / "out" / file), recipe.modules[i - 1].data) << file;
    EXPECT_EQ(m["index"], i);
  }
  // The names were collected in manifest order and the listing is sorted. Equality also shows that
  // no two modules share a file: a shared name would stand twice here and once in the directory.
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(ListDirectory(dir / "out"), expected_files);
  // The name is made of the index, the kind and the last part of the stored path. ID 4012h gives
  // OEM0, and `../../escape.bin` keeps just `escape.bin`; entry 5, with ID 4016h, is cut at
  // backslashes in the same way.
  EXPECT_EQ(manifest["modules"][1]["file"], "01_OEM0_CODE_escape.bin");
  EXPECT_EQ(manifest["modules"][5]["file"], "05_OEM4_CODE_PATH.ROM");
}

TEST(ExtractAll, AModuleThatDoesNotDecodeIsSavedRaw) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "GOOD.BIN", PatternBytes(300, 1)),
                    MakeTestModule(0x4013, "BAD.BIN", PatternBytes(300, 2))};
  std::vector<std::uint8_t> bad = MakeModuleBytes(recipe.modules[1]);
  bad[bad.size() - 10] ^= 0x55;  // its data no longer matches its CRC
  // The image gets these finished bytes in place of a freshly made module, so the damage survives
  // the build.
  recipe.modules[1].raw = bad;
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("1 could not be decoded"), std::string::npos) << run.out;
  const json manifest = ReadJson(dir / "out" / "manifest.json");
  // A module that fails to decode is saved as its archive, under its index alone. The archive must
  // be byte for byte what the image held, and the good module before it is still extracted, though
  // the run ends with status 1.
  EXPECT_EQ(manifest["modules"][2]["file"], "02.lzh");
  EXPECT_NE(manifest["modules"][2]["error"].get<std::string>().find("CRC"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "02.lzh"), bad);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "01_OEM0_CODE_GOOD.BIN"), recipe.modules[0].data);
}

TEST(ExtractAll, ModulesThatDecodeToNothingGiveEmptyFiles) {
  // Stored and packed, each between two modules with data.
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "EMPTY.BIN", {}),
                    MakeTestModule(0x4013, "DATA.BIN", PatternBytes(300, 1)),
                    MakeTestModule(0x4014, "PACKED.BIN", {}, true)};
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun run = RunTolvex({"--extract-all", "out", "bios.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const json manifest = ReadJson(dir / "out" / "manifest.json");
  ASSERT_EQ(manifest["modules"].size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    const json& m = manifest["modules"][i];
    SCOPED_TRACE(m.dump());
    EXPECT_TRUE(m["error"].is_null());
    // Existence is asserted on its own, so that a file left out cannot pass for an empty one.
    ASSERT_TRUE(std::filesystem::exists(dir / "out" / m["file"].get<std::string>()));
    EXPECT_EQ(ReadFileBytes(dir / "out" / m["file"].get<std::string>()),
              recipe.modules[i - 1].data);
  }
}

TEST(ExtractAll, WithJsonTheManifestIsTheOutput) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "GOOD.BIN", PatternBytes(300, 1))};
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  const ToolRun run = RunTolvex({"--json", "--extract-all", "out", "bios.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0);
  // Both sides are compared as parsed values, so spacing and the order of keys do not matter.
  EXPECT_EQ(json::parse(run.out), ReadJson(dir / "out" / "manifest.json"));
}

// Three runs share one scratch directory: a directory with a file in it is refused and left as it
// was, an empty one is filled, and an image that cannot be read leaves no new directory behind.
// The recipe without modules still yields one file, the system BIOS.
TEST(ExtractAll, TheDirectoryMustBeNewOrEmpty) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
  std::filesystem::create_directory(dir / "full");
  WriteFileBytes(dir / "full" / "keep.txt", {'k'});
  const ToolRun full = RunTolvex({"--extract-all", "full", "bios.bin"}, In(dir));
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_NE(full.err.find("full: exists and is not empty"), std::string::npos) << full.err;
  EXPECT_EQ(ListDirectory(dir / "full"), std::vector<std::string>{"keep.txt"});

  std::filesystem::create_directory(dir / "empty");
  EXPECT_EQ(RunTolvex({"--extract-all", "empty", "bios.bin"}, In(dir)).exit_status, 0);
  EXPECT_EQ(ListDirectory(dir / "empty"),
            (std::vector<std::string>{"00_System_BIOS_SYSBIOS.BIN", "manifest.json"}));

  const ToolRun missing = RunTolvex({"--extract-all", "x", "none.bin"}, In(dir));
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

}  // namespace
}  // namespace tolvex::test
