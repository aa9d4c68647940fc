// Remakes the seeds of fuzz-option: an option byte (the index into the
// target's option table), a menu answer byte, the payload length (16 bits,
// little endian), the payload, then a builder image.
//   seed-recipe-option fuzz/corpus/option
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/corpus/image/shapes.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"

namespace {

using namespace tolvex::test;
using Bytes = std::vector<std::uint8_t>;

// Option indexes of the target's table.
enum : std::uint8_t {
  kVga = 0,
  kPci = 1,
  kIsa = 2,
  kIsaAddress = 3,
  kLogo = 4,
  kEpa = 5,
  kMib = 6,
  kCpucode = 7,
  kAcpi = 8,
  kAcpitbl = 9,
  kOem0 = 10,
  kOther = 11,
  kBtVga = 12,
  kLogo1 = 13,
  kReleaseVga = 14,
  kReleasePci = 15,
  kReleaseIsa = 16,
  kReleaseLogo = 17,
  kReleaseOem = 18,
  kExtractVga = 19,
  kExtractPci = 20,
  kExtractLogo = 21,
  kExtractCpucode = 22,
  kExtractOem = 23,
  kFixSumVga = 24,
  kFixSumIsaAddress = 25,
  kFixSumBtVga = 26,
};

Bytes SmallBmp() {
  // 8 x 2, 16 colours, uncompressed.
  Bytes b = {'B', 'M'};
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto le16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le32(118 + 8);
  le16(0);
  le16(0);
  le32(118);
  le32(40);
  le32(8);
  le32(2);
  le16(1);
  le16(4);
  le32(0);
  le32(8);
  le32(2835);
  le32(2835);
  le32(16);
  le32(0);
  for (int i = 0; i < 16; ++i) {
    b.push_back(static_cast<std::uint8_t>(i * 16));
    b.push_back(80);
    b.push_back(static_cast<std::uint8_t>(255 - i * 16));
    b.push_back(0);
  }
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(i * 0x11 + 0x01));
  return b;
}

Bytes Seed(std::uint8_t option, char answer, const Bytes& payload, const Bytes& image) {
  // The target picks the answer by index into "123456ABCDZ0".
  static const std::string answers = "123456ABCDZ0";
  Bytes seed = {option, static_cast<std::uint8_t>(answers.find(answer)),
                static_cast<std::uint8_t>(payload.size()),
                static_cast<std::uint8_t>(payload.size() >> 8)};
  seed.insert(seed.end(), payload.begin(), payload.end());
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed-recipe-option DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  try {
    std::map<std::string, Bytes> images;
    for (auto [name, recipe] : tolvex::fuzz_seeds::ImageShapes()) {
      // 128 KB where the shape allows: an option on a small image runs faster.
      if (name == "256k-block-microcode") recipe.size = kSize128K;
      images[name] = BuildTestImage(recipe);
    }
    const Bytes& small = images["128k-plain"];
    const Bytes& full = images["256k-block-microcode"];
    const Bytes& banked = images["512k-banked-boot-vga"];
    const Bytes text = {'O', 'n', 'e', '\n', '\t', 't', 'w', 'o', '\n', 'x'};
    const Bytes ready =
        MakeModuleBytes(MakeTestModule(0x4012, "READY.BIN", PatternBytes(0x200, 5), true));
    // The checksum block erased at the start of an empty chain (a finding:
    // an add wrote its module over the block).
    TestImageSpec block_at_start;
    block_at_start.flags = 2;
    block_at_start.block_word = 0x0000;
    const Bytes block_first = BuildTestImage(block_at_start);
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"add-vga-new-device", Seed(kVga, '1', MakeOptionRom(8, 0x5333, 0x8811), small)},
        {"add-vga-same-device", Seed(kVga, '1', MakeOptionRom(8, 0x1D0F, 0x7A21), full)},
        {"add-pci", Seed(kPci, '1', MakeOptionRom(4, 0x1000, 0x0002), full)},
        {"add-isa", Seed(kIsa, '1', MakeOptionRom(2, 0, 0), small)},
        {"add-isa-address", Seed(kIsaAddress, '1', MakeOptionRom(2, 0, 0), full)},
        {"add-logo-bmp", Seed(kLogo, '1', SmallBmp(), full)},
        {"add-epa-bmp", Seed(kEpa, '1', SmallBmp(), small)},
        {"add-mib-text", Seed(kMib, '1', text, small)},
        {"add-cpucode", Seed(kCpucode, '1', tolvex::fuzz_seeds::Microcode(), full)},
        {"add-acpi", Seed(kAcpi, '1', PatternBytes(0x400, 2), small)},
        {"add-acpitbl", Seed(kAcpitbl, '1', PatternBytes(0x300, 4), full)},
        {"add-oem-ready-made", Seed(kOem0, '1', ready, small)},
        {"add-other", Seed(kOther, '1', PatternBytes(0x500, 6), full)},
        {"add-boot-vga", Seed(kBtVga, '1', MakeOptionRom(16, 0x5333, 0x8812, 7), banked)},
        {"add-logo1", Seed(kLogo1, '1', SmallBmp(), full)},
        {"fix-sum-vga", Seed(kFixSumVga, '1', MakeRom({.blocks = 8, .sum_error = 0x11}), small)},
        {"fix-sum-isa-address",
         Seed(kFixSumIsaAddress, '1', MakeRom({.blocks = 2, .pci_data = false, .sum_error = 1}),
              full)},
        {"fix-sum-boot-vga",
         Seed(kFixSumBtVga, '1', MakeRom({.blocks = 16, .file_bytes = 9000, .sum_error = 0x80}),
              banked)},
        {"release-vga", Seed(kReleaseVga, '1', {}, full)},
        {"release-pci", Seed(kReleasePci, 'A', {}, full)},
        {"release-isa", Seed(kReleaseIsa, 'A', {}, full)},
        {"release-logo", Seed(kReleaseLogo, '1', {}, full)},
        {"release-oem", Seed(kReleaseOem, '1', {}, small)},
        {"extract-vga", Seed(kExtractVga, '1', {}, full)},
        {"extract-pci", Seed(kExtractPci, 'A', {}, full)},
        {"extract-logo", Seed(kExtractLogo, '1', {}, full)},
        {"extract-cpucode", Seed(kExtractCpucode, '1', {}, full)},
        {"extract-oem", Seed(kExtractOem, '1', {}, small)},
        {"add-over-checksum-block-at-chain-start",
         Seed(kOther, '1', PatternBytes(0x500, 6), block_first)},
    };
    for (const auto& [name, bytes] : seeds) WriteFileBytes(dir / name, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
