#include "tests/modules/tool_fixture.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "lzh/codec.h"
#include "lzh/crc16.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"

namespace tolvex::test {
namespace {

constexpr std::uint32_t kChecksumWordPlace = 0x1E054;
// The pair takes the last two bytes of a 4 KB page, FFEh and FFFh.
constexpr std::uint32_t kPairInPage = 0xFFE;

// The sum covers the h bytes that follow the first two. The length is tested first, since subspan
// past the end would be undefined; the header must hold at least its size byte.
bool HeaderSumHolds(std::span<const std::uint8_t> header) {
  const std::size_t h = header[kHeaderSizeOffset];
  return header.size() >= h + 2 && header[kHeaderSumOffset] == HeaderSum(header.subspan(2, h));
}

}  // namespace

TestImageSpec ModuleTestSpec() {
  TestImageSpec recipe;
  recipe.marker_offset = 0xE200;
  recipe.microcode_place = 0xE800;
  recipe.logo_options = 0x00;
  return recipe;
}

TestModule RomModule(std::uint16_t module_id, const std::string& name,
                     std::vector<std::uint8_t> data, std::uint16_t id_offset) {
  TestModule module;
  module.module_id = module_id;
  module.id_offset = id_offset;
  module.name = name;
  module.data = std::move(data);
  return module;
}

// Keeps the built bytes in before as well as on disk. Recipe changes made after this call do not
// reach the image.
void ToolFixture::Build() {
  before = BuildTestImage(recipe);
  WriteFileBytes(dir / kImageName, before);
}

void ToolFixture::Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  WriteFileBytes(dir / name, bytes);
}

std::vector<std::uint8_t> ToolFixture::Image() const { return ReadFileBytes(dir / kImageName); }

// Puts the image name in front of the arguments; options that must precede it go through RunIn.
// NO_COLOR keeps colour sequences out of the text that tests search.
ToolRun ToolFixture::Run(std::vector<std::string> args, const std::string& stdin_text) const {
  args.insert(args.begin(), kImageName);
  ToolOptions options;
  options.cwd = dir.path;
  options.env = {{"NO_COLOR", "1"}};
  options.stdin_text = stdin_text;
  return RunTolvex(args, options);
}

std::vector<std::uint8_t> DecodeModuleAt(std::span<const std::uint8_t> image,
                                         std::uint32_t offset) {
  const std::size_t h = image[offset + kHeaderSizeOffset];
  const std::uint32_t packed = LoadLe32(image, offset + kPackedSizeOffset);
  std::vector<std::uint8_t> module(image.begin() + offset, image.begin() + offset + h + 2 + packed);
  if (!HeaderSumHolds(module)) StoreLe16(module, kIdOffsetOffset, 0);
  CodecState codec;
  const DecodedModule decoded = DecodeModule(codec, module);
  if (!decoded.Decoded() || !HeaderSumHolds(module)) return {};
  return decoded.data;
}

std::vector<ChainModule> ChainOf(const TestImageSpec& recipe,
                                 const std::vector<std::uint8_t>& image) {
  const TestImagePlaces places = PlacesOf(recipe);
  return ReadChainBack(image, places.chain_start, places.area_end);
}

std::vector<ChainModule> CheckChangedImage(
    const TestImageSpec& recipe, const std::vector<std::uint8_t>& before,
    const std::vector<std::uint8_t>& after,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> boot_vga_area) {
  const TestImagePlaces places = PlacesOf(recipe);
  EXPECT_EQ(after.size(), before.size());
  // The comparisons below index both images with the same positions, so unequal sizes end the
  // check here.
  if (after.size() != before.size()) return {};
  const std::vector<ChainModule> chain = ChainOf(recipe, after);

  // Contiguous from chain_start, erased flash from its end to the area end.
  std::uint32_t at = places.chain_start;
  for (const ChainModule& module : chain) {
    SCOPED_TRACE(::testing::Message() << "module at " << std::hex << module.offset);
    EXPECT_EQ(module.offset, at);
    const std::span<const std::uint8_t> header(after.data() + module.offset,
                                               module.header.header_size + 2u);
    // An ISA module's sum leaves out the address in its id_offset; one
    // without an address keeps the id_offset its module came with.
    std::vector<std::uint8_t> cleared(header.begin(), header.end());
    const bool isa = module.module_id >= 0x40A0 && module.module_id <= 0x40A7;
    if (isa) StoreLe16(cleared, kIdOffsetOffset, 0);
    EXPECT_TRUE(HeaderSumHolds(cleared) || (isa && HeaderSumHolds(header))) << "header sum";
    const std::vector<std::uint8_t> data = DecodeModuleAt(after, module.offset);
    EXPECT_EQ(data.size(), module.header.unpacked_size);
    EXPECT_EQ(Crc16Update(0, data), module.header.data_crc) << "data CRC";
    // The next module must start right here. With a chain at 10000h, a 35-byte header and 1000
    // packed bytes, that is 10000h + 35 + 1000 + 1 = 1040Ch.
    at = module.offset + module.header.header_size + 2 + module.header.packed_size + 1;
  }
  for (std::uint32_t i = at; i < places.area_end; ++i) {
    if (after[i] != 0xFF) {
      ADD_FAILURE() << "byte " << std::hex << i << " behind the chain is not erased";
      break;
    }
  }

  // Checksums: the word sum from first_module is 0, and the byte pair holds
  // the byte sum taken before the word was adjusted.
  const std::uint32_t first = recipe.first_module;
  const std::uint32_t word = places.top_base + kChecksumWordPlace;
  // The top digit of page_word selects the page: F00Eh gives F000h + FFEh = FFFEh from
  // window_base.
  const std::uint32_t pair = places.window_base + (recipe.page_word & 0xF000u) + kPairInPage;
  EXPECT_EQ(WordSum(after, first), 0) << "checksum word";
  // Puts the old checksum word back, which restores the state in which the tool took the byte sum.
  std::vector<std::uint8_t> unbalanced = after;
  unbalanced[word] = before[word];
  unbalanced[word + 1] = before[word + 1];
  const std::uint8_t s = ByteSum(unbalanced, first, pair);
  EXPECT_EQ(after[pair], s) << "checksum byte";
  // The second byte moves by the same amount as the first, modulo 256: if the pair was 10h, 20h
  // and the sum is 15h, it must become 25h.
  EXPECT_EQ(after[pair + 1], static_cast<std::uint8_t>(before[pair + 1] + s - before[pair]));

  for (std::uint32_t i = 0; i < after.size(); ++i) {
    const bool area = i >= places.chain_start && i < places.area_end;
    const bool sums = i == word || i == word + 1 || i == pair || i == pair + 1;
    // The area is half-open and optional; without it, changes there count as errors.
    const bool vga = boot_vga_area && i >= boot_vga_area->first && i < boot_vga_area->second;
    if (!area && !sums && !vga && after[i] != before[i]) {
      ADD_FAILURE() << "byte " << std::hex << i << " outside the places a run may change";
      break;
    }
  }
  return chain;
}

// Passes the arguments on unchanged, so the caller names the image and chooses its position.
ToolRun RunIn(const ScratchDir& dir, const std::vector<std::string>& args,
              const std::string& stdin_text) {
  ToolOptions options;
  options.cwd = dir.path;
  options.env = {{"NO_COLOR", "1"}};
  options.stdin_text = stdin_text;
  return RunTolvex(args, options);
}

}  // namespace tolvex::test
