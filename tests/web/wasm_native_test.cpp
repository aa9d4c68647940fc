// The browser page runs the wasm build of the program: the same command
// lines through it and through the native binary, on the bundled sample and
// on every census twin, must print the same, end the same and leave the same
// files (the image's bytes first of all).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

constexpr const char* kImage = "image.bin";

Files FilesOf(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadFileBytes(entry.path());
  return files;
}

ToolRun RunWasm(const std::vector<std::string>& args, const ScratchDir& dir) {
  std::vector<std::string> all = {TOLVEX_WASM_TOOL, TOLVEX_WASM_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  return RunTool(TOLVEX_NODE, all, PlainRunIn(dir));
}

// One image in two directories: one for each build.
struct Pair {
  ScratchDir native, wasm;
  Pair(const std::vector<std::uint8_t>& image, const Files& more) {
    for (const ScratchDir* dir : {&native, &wasm}) {
      WriteFileBytes(dir->path / kImage, image);
      for (const auto& [name, bytes] : more) WriteFileBytes(dir->path / name, bytes);
    }
  }

  // Runs the command line in both; the same output, status and files.
  ToolRun Same(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    SCOPED_TRACE("tolvex" + line);
    const ToolRun n = RunTolvex(args, PlainRunIn(native));
    const ToolRun w = RunWasm(args, wasm);
    EXPECT_EQ(w.exit_status, n.exit_status);
    EXPECT_EQ(w.out, n.out);
    EXPECT_EQ(w.err, n.err);
    const Files native_files = FilesOf(native.path), wasm_files = FilesOf(wasm.path);
    EXPECT_EQ(ListOf(wasm_files), ListOf(native_files));
    for (const auto& [name, bytes] : native_files) {
      const auto other = wasm_files.find(name);
      if (other != wasm_files.end()) {
        EXPECT_TRUE(other->second == bytes) << name << " differs";
      }
    }
    return n;
  }

  static std::vector<std::string> ListOf(const Files& files) {
    std::vector<std::string> names;
    for (const auto& entry : files) names.push_back(entry.first);
    return names;
  }
};

std::optional<nlohmann::json> JsonOf(const ToolRun& run) {
  const auto parsed = nlohmann::json::parse(run.out, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The slot a listing name carries ("PCI ROM[A]"), for the slot menu.
std::vector<std::string> SlotArgs(const std::string& listing_name) {
  if (listing_name.size() >= 3 && listing_name.back() == ']')
    return {"--slot", listing_name.substr(listing_name.size() - 2, 1)};
  return {};
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a user of the page does with an image: look at it, release a module
// and add it back, remove a microcode update and add it back, add a logo.
void RunThePageActions(const std::vector<std::uint8_t>& image) {
  Pair pair(image, {{"logo.bmp", ReadFileBytes(fs::path(TOLVEX_SOURCE_DIR) / "samples/logo.bmp")}});
  pair.Same({kImage, "/D"});
  const std::optional<nlohmann::json> listing = JsonOf(pair.Same({"--json", kImage}));
  pair.Same({"--verify", kImage});
  pair.Same({"--json", "--verify", kImage});
  pair.Same({"--list-roms", kImage});
  if (listing && listing->contains("modules")) {
    for (const auto& module : (*listing)["modules"]) {
      if (!module["option_word"].is_string()) continue;
      const std::string word = module["option_word"];
      const std::vector<std::string> slot = SlotArgs(module["listing_name"]);
      pair.Same(Joined(slot, {"--output", "module.bin", kImage, word, "extract"}));
      pair.Same(Joined(slot, {kImage, word, "release"}));
      pair.Same({kImage, word, "module.bin"});
      break;
    }
  }
  const std::optional<nlohmann::json> microcode =
      JsonOf(pair.Same({"--json", "--microcode-list", kImage}));
  if (microcode && microcode->contains("updates")) {
    for (const auto& update : (*microcode)["updates"]) {
      if (update["source"] != "module" || !update["update"].get<bool>()) continue;
      pair.Same({"--microcode-extract", "updates", kImage});
      const std::string cpuid = update["cpuid"], flags = update["flags"];
      pair.Same({"--microcode-remove", cpuid + "/" + flags, kImage});
      pair.Same({"--microcode-add", "updates/" + update["file_name"].get<std::string>(), kImage});
      break;
    }
  }
  pair.Same({kImage, "/logo", "logo.bmp"});
  pair.Same({"--diff", kImage, "logo.bmp"});
}

TEST(WasmMatchesNative, OnTheBundledSample) {
  RunThePageActions(ReadFileBytes(fs::path(TOLVEX_SOURCE_DIR) / "samples/sample.bin"));
}

class WasmMatchesNativeOnTwins : public testing::TestWithParam<std::string> {};

TEST_P(WasmMatchesNativeOnTwins, EveryActionOfThePage) {
  RunThePageActions(CachedTwin(CensusRecord(CachedCensus(), GetParam())));
}

std::vector<std::string> TwinNames() {
  std::vector<std::string> names;
  for (const CensusImage& image : CachedCensus()) names.push_back(image.image);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Census, WasmMatchesNativeOnTwins, testing::ValuesIn(TwinNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace tolvex::test
