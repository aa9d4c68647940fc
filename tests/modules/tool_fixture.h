// A builder image in a scratch directory, the real tool run against it, and
// an independent check of what a changing run left in the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {

inline constexpr const char* kImageName = "bios.bin";

// 128 KB: chain from 10000h to the area end 1E000h, the marker record above
// the area (at 1E200h) so that erasing freed space never reaches it.
TestImageSpec ModuleTestSpec();

// A stored module of the given ID holding an option ROM or plain bytes.
TestModule RomModule(std::uint16_t module_id, const std::string& name,
                     std::vector<std::uint8_t> data, std::uint16_t id_offset = 0);

struct ToolFixture {
  ScratchDir dir;
  TestImageSpec recipe = ModuleTestSpec();
  std::vector<std::uint8_t> before;

  void Build();  // writes the image of recipe as bios.bin
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> Image() const;
  // tolvex bios.bin args...
  ToolRun Run(std::vector<std::string> args, const std::string& stdin_text = "") const;
};

// tolvex args... in dir, plain output (NO_COLOR), with stdin_text as input.
ToolRun RunIn(const ScratchDir& dir, const std::vector<std::string>& args,
              const std::string& stdin_text = "");

// The decoded data of the module at offset of an image, through the real
// decoder; an ISA module's address is cleared from id_offset first.
std::vector<std::uint8_t> DecodeModuleAt(std::span<const std::uint8_t> image, std::uint32_t offset);

// The checks every changing run must pass: the chain is contiguous from
// chain_start with erased flash behind it, every module has a good header
// sum and decodes with its CRC, the checksums hold, and nothing changed
// outside the compressed area, the checksum places and (when given) the
// boot-block VGA area. Gives the chain.
std::vector<ChainModule> CheckChangedImage(
    const TestImageSpec& recipe, const std::vector<std::uint8_t>& before,
    const std::vector<std::uint8_t>& after,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> boot_vga_area = std::nullopt);

// The chain of an image of recipe, read back without checks.
std::vector<ChainModule> ChainOf(const TestImageSpec& recipe,
                                 const std::vector<std::uint8_t>& image);

}  // namespace tolvex::test
