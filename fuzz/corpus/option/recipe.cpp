// Remakes the seeds of fuzz-option on builder images (the input form:
// fuzz/option_forms.h); the seeds on the census twins are made at fuzz time
// (twin_seeds.cpp).
//   seed-recipe-option fuzz/corpus/option
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "fuzz/corpus/image/shapes.h"
#include "fuzz/option_forms.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"

namespace {

using namespace tolvex::test;
using Bytes = std::vector<std::uint8_t>;

// Builds a complete BMP file field by field. The sizes and offsets are written as constants, so a
// change to the dimensions or the palette has to be carried through to all of them.
Bytes SmallBmp() {
  // 8 x 2, 16 colours, uncompressed.
  Bytes b = {'B', 'M'};
  // BMP fields are little-endian, so the low byte goes first whatever the byte order of the host.
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto le16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // File size of 126 bytes: 14 for the file header, 40 for the info header, 64 for the palette and
  // 8 for the pixels.
  le32(118 + 8);
  le16(0);
  le16(0);
  // The pixels start after both headers and the palette: 14 + 40 + 16 * 4 = 118.
  le32(118);
  le32(40);
  le32(8);
  le32(2);
  le16(1);
  le16(4);
  le32(0);
  // Pixel bytes: a row of 8 pixels at 4 bits is 4 bytes, already the multiple of 4 that BMP rows
  // need, and there are 2 rows.
  le32(8);
  // Pixels per metre, about 72 per inch, across and then down.
  le32(2835);
  le32(2835);
  le32(16);
  le32(0);
  // Palette entries are stored as blue, green, red and a reserved 0. Blue rises while red falls,
  // so all 16 colours differ: entry 1 is 16, 80, 239 and entry 15 is 240, 80, 15.
  for (int i = 0; i < 16; ++i) {
    b.push_back(static_cast<std::uint8_t>(i * 16));
    b.push_back(80);
    b.push_back(static_cast<std::uint8_t>(255 - i * 16));
    b.push_back(0);
  }
  // Each byte holds two pixels, the left one in the high half. The bytes run 0x01, 0x12, 0x23 up
  // to 0x78, so neighbouring pixels have different colours.
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(i * 0x11 + 0x01));
  return b;
}

using Options = std::vector<std::pair<std::string_view, Bytes>>;

// Checks every form name before encoding. FormIndex gives the size of the table for a name it
// doesn't know, and the exception then stops main, so a misspelt form can't turn into a seed.
Bytes Seed(std::uint8_t long_options, char answer, const Options& options, const Bytes& image) {
  for (const auto& [name, file] : options)
    if (tolvex::fuzz::FormIndex(name) == tolvex::fuzz::kOptionForms.size())
      throw std::runtime_error("no option form " + std::string(name));
  return tolvex::fuzz::EncodeInput(long_options, answer, options, image);
}

// Shorthand for a single option with no long options set. The name check is left to the overload
// above.
Bytes Seed(std::string_view form, char answer, const Bytes& file, const Bytes& image) {
  return Seed(0, answer, {{form, file}}, image);
}

// A DOS program whose load image (after its two header paragraphs) is bytes.
Bytes Executable(const Bytes& bytes) {
  // The two header paragraphs are 2 * 16 = 32 bytes. Apart from the signature, only the header
  // size at offset 8 is set, and it has to agree with this length.
  Bytes program(32, 0);
  program[0] = 'M';
  program[1] = 'Z';
  program[8] = 2;
  program.insert(program.end(), bytes.begin(), bytes.end());
  return program;
}

}  // namespace

// Builds the images first, then all the seeds in memory, and writes the files last. The status is
// 2 for wrong usage and 1 when building or writing throws.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed-recipe-option DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  try {
    std::map<std::string, Bytes> images;
    // The pair is taken by value, so the size can be changed here without touching the shape that
    // the image seeds use.
    for (auto [name, recipe] : tolvex::fuzz_seeds::ImageShapes()) {
      // 128 KB where the shape allows: an option on a small image runs faster.
      if (name == "256k-block-microcode") recipe.size = kSize128K;
      images[name] = BuildTestImage(recipe);
    }
    // These keys must match names in ImageShapes exactly, since operator[] would quietly add an
    // empty image for an unknown one. The references stay good when that happens, as map entries
    // don't move.
    const Bytes& small = images["128k-plain"];
    // Holds a 128 KB image in spite of its key, because the loop above replaced the size.
    const Bytes& full = images["256k-block-microcode"];
    const Bytes& banked = images["512k-banked-boot-vga"];
    // Covers a tab at the start of a line and a last line without a newline.
    const Bytes text = {'O', 'n', 'e', '\n', '\t', 't', 'w', 'o', '\n', 'x'};
    // The bytes of a whole packed module, header included, for options that are given a module
    // instead of a raw file.
    const Bytes ready =
        MakeModuleBytes(MakeTestModule(0x4012, "READY.BIN", PatternBytes(0x200, 5), true));
    // The checksum block erased at the start of an empty chain (a finding:
    // an add wrote its module over the block).
    TestImageSpec block_at_start;
    block_at_start.flags = 2;
    block_at_start.block_word = 0x0000;
    const Bytes block_first = BuildTestImage(block_at_start);
    using namespace tolvex::fuzz;
    const Bytes microcode = tolvex::fuzz_seeds::Microcode();
    // The value 0x0652, low byte first. The first update from Microcode() carries it and so does
    // the image in full, which gives the remove seeds something to match.
    const Bytes cpuid_0652 = {0x52, 0x06, 0x00, 0x00};
    // Each entry pairs an output file name with its encoded input. Most seeds hold one option; the
    // "several" group puts two or more in one input, so that later options work on what earlier
    // ones left behind.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"add-vga-new-device", Seed("add-vga", '1', MakeOptionRom(8, 0x5333, 0x8811), small)},
        {"add-vga-same-device", Seed("add-vga", '1', MakeOptionRom(8, 0x1D0F, 0x7A21), full)},
        {"add-pci", Seed("add-pci", '1', MakeOptionRom(4, 0x1000, 0x0002), full)},
        {"add-isa", Seed("add-isa", '1', MakeOptionRom(2, 0, 0), small)},
        {"add-isa-address", Seed("add-isa-address", '1', MakeOptionRom(2, 0, 0), full)},
        {"add-logo-bmp", Seed("add-logo", '1', SmallBmp(), full)},
        {"add-epa-bmp", Seed("add-epa", '1', SmallBmp(), small)},
        {"add-mib-text", Seed("add-mib", '1', text, small)},
        {"add-cpucode", Seed("add-cpucode", '1', microcode, full)},
        {"add-acpi", Seed("add-acpi", '1', PatternBytes(0x400, 2), small)},
        {"add-acpitbl", Seed("add-acpitbl", '1', PatternBytes(0x300, 4), full)},
        {"add-oem-ready-made", Seed("add-oem0", '1', ready, small)},
        {"add-other", Seed("add-other", '1', PatternBytes(0x500, 6), full)},
        {"add-boot-vga", Seed("add-boot-vga", '1', MakeOptionRom(16, 0x5333, 0x8812, 7), banked)},
        {"add-logo1", Seed("add-logo1", '1', SmallBmp(), full)},
        {"fix-sum-vga", Seed(kLongFixRomChecksum, '1',
                             {{"add-vga", MakeRom({.blocks = 8, .sum_error = 0x11})}}, small)},
        {"fix-sum-isa-address",
         Seed(kLongFixRomChecksum, '1',
              {{"add-isa-address", MakeRom({.blocks = 2, .pci_data = false, .sum_error = 1})}},
              full)},
        {"fix-sum-boot-vga",
         Seed(kLongFixRomChecksum, '1',
              {{"add-boot-vga", MakeRom({.blocks = 16, .file_bytes = 9000, .sum_error = 0x80})}},
              banked)},
        {"release-vga", Seed("release-vga", '1', {}, full)},
        {"release-pci", Seed("release-pci", 'A', {}, full)},
        {"release-isa", Seed("release-isa", 'A', {}, full)},
        {"release-logo", Seed("release-logo", '1', {}, full)},
        {"release-oem", Seed("release-oem0", '1', {}, small)},
        {"extract-vga", Seed("extract-vga", '1', {}, full)},
        {"extract-pci", Seed("extract-pci", 'A', {}, full)},
        {"extract-logo", Seed("extract-logo", '1', {}, full)},
        {"extract-cpucode", Seed("extract-cpucode", '1', {}, full)},
        {"extract-oem", Seed("extract-oem0", '1', {}, small)},
        {"add-over-checksum-block-at-chain-start",
         Seed("add-other", '1', PatternBytes(0x500, 6), block_first)},
        // The kinds' default files.
        {"default-cpucode-program", Seed("default-cpucode", '1', Executable(microcode), full)},
        {"default-acpitbl-program",
         Seed("default-acpitbl", '1', Executable(PatternBytes(0x200, 3)), small)},
        {"default-epa-program", Seed("default-epa", '1', Executable(SmallBmp()), small)},
        {"default-logo-module", Seed("default-logo", '1', ready, full)},
        // Microcode edits, in memory like the options.
        {"microcode-add", Seed("microcode-add", '1', microcode, full)},
        {"microcode-remove", Seed("microcode-remove", '1', cpuid_0652, full)},
        {"microcode-remove-dry-run",
         Seed(kLongDryRun | kLongJson, '1', {{"microcode-remove", cpuid_0652}}, full)},
        // Several options in one run.
        {"several-release-then-add",
         Seed(0, '1', {{"release-logo", {}}, {"add-vga", MakeOptionRom(8, 0x5333, 0x8813)}}, full)},
        {"several-add-extract-release", Seed(kLongSlot, 'A',
                                             {{"add-oem0", PatternBytes(0x300, 8)},
                                              {"extract-pci", {}},
                                              {"release-isa", {}},
                                              {"add-acpi", PatternBytes(0x200, 9)}},
                                             full)},
        {"several-dry-run", Seed(kLongDryRun | kLongOutput, '1',
                                 {{"add-pci", MakeOptionRom(4, 0x1000, 0x0003)},
                                  {"extract-vga", {}},
                                  {"release-oem0", {}}},
                                 small)},
        {"several-two-vga-adds", Seed(kLongFixRomChecksum, '1',
                                      {{"add-vga", MakeOptionRom(8, 0x5333, 0x8814)},
                                       {"add-vga", MakeRom({.blocks = 8, .sum_error = 0x11})}},
                                      small)},
        {"several-logo-forms",
         Seed(kLongLogoSignature | kLongEpaForm | kLongForce, '1',
              {{"add-logo", SmallBmp()}, {"add-epa", SmallBmp()}, {"list", {}}}, full)},
    };
    // Reached only when every seed has been built, so an unknown form or a failed image leaves the
    // directory as it was.
    for (const auto& [name, bytes] : seeds) WriteFileBytes(dir / name, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
