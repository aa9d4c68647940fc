/*
 * Turns a recipe into the bytes of a synthetic BIOS image and reads such images back for checking.
 * PlacesOf works out each offset from the recipe alone, and BuildTestImage writes to those offsets
 * over an erased image. Later writes overlay earlier ones: modules come first, then the boot-block
 * parts, the marker record and the logo byte. The checksums come last because they sum over
 * everything before them. ReadChainBack, ByteSum and WordSum work only on the finished bytes, so a
 * test can use them on an image from elsewhere too.
 */
#include "tests/support/test_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/bytes.h"
#include "lzh/codec.h"
#include "lzh/crc16.h"
#include "lzh/module_codec.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

constexpr std::uint32_t kTopBlock = 0x20000;
constexpr std::uint32_t kWindow = 0x10000;
// The least distance from first_module to the first chain module when there is a System BIOS,
// however small that module is.
constexpr std::uint32_t kMinSystemBios = 0x10000;
// Counted from top_base, like kLogoOptions: the word is at 0x1E054 in a 128 KB image and at
// 0x7E054 in a 512 KB one.
constexpr std::uint32_t kChecksumWord = 0x1E054;
constexpr std::uint32_t kLogoOptions = 0x1E05A;
constexpr std::uint32_t kBlockBytes = 1024;
// Marker record fields, from the first byte of "*BBSS*".
constexpr std::int32_t kFlagsAt = -26;
constexpr std::uint32_t kPageWordAt = 8;
constexpr std::uint32_t kAreaEndWordAt = 12;
constexpr std::uint32_t kBlockWordAt = 18;
constexpr std::uint32_t kMicrocodePointerAt = 33;
// The cleared span must hold all the fields above: the flags at -26 and the pointer word that ends
// at byte 34.
constexpr std::uint32_t kRecordBefore = 32;  // record bytes cleared around the marker
constexpr std::uint32_t kRecordAfter = 40;

// The division drops the remainder, so 256 KB (4 windows) is not large and 512 KB (8 windows) is.
// The answer selects how the microcode pointer is encoded and whether the bank digit of page_word
// counts.
bool IsLarge(std::uint32_t size) { return size / 0x10000 > 4; }

void Place(std::vector<std::uint8_t>& image, std::uint64_t offset,
           std::span<const std::uint8_t> bytes, const char* what) {
  // The offset is tested first so that the subtraction after it cannot wrap below zero.
  if (offset > image.size() || bytes.size() > image.size() - offset)
    throw std::invalid_argument(std::string("test image: ") + what + " does not fit");
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> CompressedModuleBytes(const TestModule& module) {
  CodecState codec;
  std::vector<std::uint8_t> bytes =
      EncodeModule(codec, module.data, {module.module_id, module.id_offset}, module.name);
  bytes.push_back(0);  // the end mark of a one-module archive
  return bytes;
}

// What a recipe's System BIOS holds unless it says otherwise.
std::vector<std::uint8_t> DefaultSystemBiosData() { return PatternBytes(0x8000, 0x50); }

// Empty data stands for the default pattern, so a recipe cannot ask for a System BIOS without
// contents.
TestModule SystemBiosModule(const TestImageSpec& recipe) {
  TestModule bios;
  bios.module_id = recipe.system_bios_id;
  bios.name = recipe.system_bios_name;
  bios.data = recipe.system_bios_data.empty() ? DefaultSystemBiosData() : recipe.system_bios_data;
  bios.compress = recipe.compress_system_bios;
  return bios;
}

// Finds where the boot-block updates go. An explicit pointer is decoded: in a large image the low
// digit is the 64 KB window and the rest the offset in it, so 0xE807 gives 0x7E800. In a small
// image the whole word is an offset from window_base. Without a pointer, microcode_place decides.
std::uint32_t MicrocodeTable(const TestImageSpec& recipe, std::uint32_t window_base) {
  if (recipe.microcode_pointer) {
    const std::uint16_t w = *recipe.microcode_pointer;
    if (IsLarge(recipe.size)) return (w & 0xFu) * kWindow + (w & 0xFFF0u);
    return window_base + w;
  }
  return window_base + recipe.microcode_place;
}

// The reverse of MicrocodeTable. In a 512 KB image with the default window and place, the absolute
// offset 0x7E800 becomes 0xE807. The low four bits of the offset give way to the window digit, so
// in a large image microcode_place must be a multiple of 16 for the word to lead back to the
// table.
std::uint16_t MicrocodePointerWord(const TestImageSpec& recipe, std::uint32_t window_base) {
  if (recipe.microcode_pointer) return *recipe.microcode_pointer;
  if (!IsLarge(recipe.size)) return static_cast<std::uint16_t>(recipe.microcode_place);
  const std::uint32_t absolute = window_base + recipe.microcode_place;
  return static_cast<std::uint16_t>(((absolute >> 16) & 0xF) | (absolute & 0xFFF0));
}

// Writes the byte pair, then the checksum word, then the balance. The order matters: the word sum
// covers the byte pair, and the balance is counted with the word already in place. first_module
// must be even, or WordSum would pair the bytes differently from the word stored here.
void ApplyChecksums(std::vector<std::uint8_t>& image, const TestImageSpec& recipe,
                    const TestImagePlaces& places) {
  const std::uint32_t size = recipe.size;
  const std::uint32_t bank = recipe.page_word & 0xFu;
  // The size test keeps the subtraction two lines below from wrapping. In a 512 KB image bank 15
  // names the last window and the page 0x7F000, while bank 7 would need 0x90000 bytes and so falls
  // back to the marker's window.
  const bool banked = IsLarge(size) && bank != 0 && (16 - bank) * kWindow <= size;
  std::uint32_t page = places.window_base + (recipe.page_word & 0xF000u);
  if (banked) page = (size - (16 - bank) * kWindow + (recipe.page_word & 0xF000u)) | 0xF000u;
  const std::uint32_t first = recipe.first_module;
  // The upper bound is exclusive, so the pair itself is not in the sum. The second byte moves by
  // the same amount as the first, which keeps their difference; where both were 0xFF, both become
  // s.
  const std::uint8_t s = ByteSum(image, first, page + 0xFFE);
  const std::uint8_t a = image[page + 0xFFE];
  const std::uint8_t b = image[page + 0xFFF];
  image[page + 0xFFE] = s;
  image[page + 0xFFF] = static_cast<std::uint8_t>(b + s - a);

  // The block is used only where its page really is erased: a chain that
  // grows over it, or boot code there, keeps the word at its fixed place.
  const bool block_flag = (recipe.flags & 2) != 0;
  const auto page_bytes =
      std::span<const std::uint8_t>(image).subspan(places.checksum_block, kBlockBytes);
  // With the flag set, an IMD$ page ends the work here: the byte pair is written, but neither the
  // block nor the fixed word is touched.
  if (block_flag && std::memcmp(page_bytes.data(), "IMD$", 4) == 0) return;
  const bool use_block = block_flag && std::all_of(page_bytes.begin(), page_bytes.end(),
                                                   [](std::uint8_t v) { return v == 0xFF; });
  const std::uint32_t target = use_block ? places.checksum_block : places.top_base + kChecksumWord;
  const std::uint16_t w = WordSum(image, first);
  // Subtracting the sum of all words makes the new sum 0 mod 65536. With a sum of 0x1234 and an
  // erased target, the word becomes 0xFFFF - 0x1234 = 0xEDCB.
  StoreLe16(image, target, static_cast<std::uint16_t>(LoadLe16(image, target) - w));
  if (!use_block) return;
  // Brings the byte sum to 0 as well without changing the word sum. Each step adds 1 to one erased
  // word and takes 1 from the next: FFFF to 0000 changes the byte sum by 2 mod 256, and FFFF to
  // FFFE by -1, so the net gain is 1. A byte sum of 0xFD needs 3 steps. At most 255 steps are
  // needed, and the last ends at byte 1022 of the 1024.
  const unsigned n = (256u - ByteSum(image, first, size)) % 256u;
  for (unsigned j = 0; j < n; ++j) {
    const std::uint32_t at = places.checksum_block + 2 + 4 * j;
    StoreLe16(image, at, static_cast<std::uint16_t>(LoadLe16(image, at) + 1));
    StoreLe16(image, at + 2, static_cast<std::uint16_t>(LoadLe16(image, at + 2) - 1));
  }
}

}  // namespace

// The seed shifts the start by 13 each, so seed 1 begins 13, 20, 27. The same count and seed give
// the same bytes, which lets a test rebuild what it expects.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed) {
  // Steps of 7 (8 across a 256 boundary) mod 251: never 0xFF, never "-lh"/"-LH".
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) + seed * 13u) % 251);
  return out;
}

// The place 0x1234 is not checked against the size, so the default data must stay longer than
// that.
std::vector<std::uint8_t> VesaSystemBiosData() {
  std::vector<std::uint8_t> data = DefaultSystemBiosData();
  const std::uint8_t call[] = {0xB8, 0x02, 0x4F};
  std::copy(std::begin(call), std::end(call), data.begin() + 0x1234);
  return data;
}

// raw stays empty, so MakeModuleBytes builds the module from these fields.
TestModule MakeTestModule(std::uint16_t module_id, std::string name, std::vector<std::uint8_t> data,
                          bool compress, std::uint16_t id_offset) {
  TestModule module;
  module.module_id = module_id;
  module.id_offset = id_offset;
  module.name = std::move(name);
  module.data = std::move(data);
  module.compress = compress;
  return module;
}

// The data begins with the 16-bit block size 0x0001, and the top five bits of the next byte, F8,
// are 11111, which is the count 31. Only raw is filled in the result: the ID and name are inside
// the encoded header, and the module's own fields keep their defaults.
TestModule BadTableModule(std::uint16_t module_id, const std::string& name) {
  const std::vector<std::uint8_t> data = {0x00, 0x01, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00};
  ModuleHeader header;
  header.packed_size = static_cast<std::uint32_t>(data.size());
  header.unpacked_size = 0x800;
  header.module_id = module_id;
  header.name = name;
  TestModule module;
  module.raw = EncodeModuleHeader(header);
  module.raw.insert(module.raw.end(), data.begin(), data.end());
  module.raw.push_back(0);
  return module;
}

// raw wins over compress, and both win over the stored form. PlacesOf takes lengths from here and
// BuildTestImage takes the bytes, so equal modules must give equal bytes on each call.
std::vector<std::uint8_t> MakeModuleBytes(const TestModule& module) {
  if (!module.raw.empty()) return module.raw;
  if (module.compress) return CompressedModuleBytes(module);
  ModuleHeader header;
  header.method = {'-', 'l', 'h', '0', '-'};
  header.packed_size = static_cast<std::uint32_t>(module.data.size());
  header.unpacked_size = header.packed_size;
  header.module_id = module.module_id;
  header.id_offset = module.id_offset;
  header.name = module.name;
  header.name_length = static_cast<std::uint8_t>(module.name.size());
  // Stored data is its own unpacked form, so the CRC can be taken over it directly.
  header.data_crc = Crc16Update(0, module.data);
  auto bytes = EncodeModuleHeader(header);
  bytes.insert(bytes.end(), module.data.begin(), module.data.end());
  bytes.push_back(0);  // end of the one-module archive
  return bytes;
}

std::vector<std::uint8_t> MakeOptionRom(std::size_t blocks512, std::uint16_t vendor,
                                        std::uint16_t device, std::uint8_t fill_seed) {
  if (blocks512 == 0) throw std::invalid_argument("option ROM size");
  return MakeRom({.blocks = blocks512, .vendor = vendor, .device = device, .fill_seed = fill_seed});
}

// Pattern bytes fill the block, then the header is laid over them. The revision is non-zero even
// for update_id 0 thanks to the 0x100 bit, but cpuid must be non-zero by the caller's choice.
std::vector<std::uint8_t> MakeMicrocodeUpdate(std::uint8_t update_id, std::uint16_t cpuid,
                                              std::uint8_t package) {
  std::vector<std::uint8_t> block = PatternBytes(kMicrocodeBlockSize, update_id);
  StoreLe32(block, 0, 1);                              // header version
  StoreLe32(block, 4, 0x100u | update_id);             // update revision
  StoreLe32(block, 8, 0x06152003);                     // date
  StoreLe32(block, 12, cpuid);                         // processor signature
  StoreLe32(block, 16, 0);                             // checksum, set below
  StoreLe32(block, 20, 1);                             // loader revision
  StoreLe32(block, 24, package);                       // processor flags
  for (std::size_t i = 28; i < 48; ++i) block[i] = 0;  // reserved
  // The checksum word is still 0 while summing, so storing the negated sum brings the total to 0.
  // If the sum is already 0, the flipped low bit of the word at 100 makes it 1 or -1, and the
  // second pass ends the loop.
  for (;;) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kMicrocodeBlockSize; i += 4) sum += LoadLe32(block, i);
    if (sum != 0) {
      StoreLe32(block, 16, 0u - sum);
      break;
    }
    block[100] ^= 1;  // a zero checksum word would not be a valid update
  }
  return block;
}

std::vector<std::uint8_t> MakeBridgeBlock(std::uint32_t north, std::uint32_t south,
                                          std::uint16_t update_id, std::uint16_t cpuid) {
  std::vector<std::uint8_t> block = PatternBytes(kMicrocodeBlockSize, 0x33);
  for (std::size_t i = 0; i < 64; ++i) block[i] = 0;
  StoreLe32(block, 4, update_id);
  StoreLe32(block, 16, north);
  StoreLe32(block, 20, south);
  StoreLe32(block, 24, cpuid);
  std::uint32_t sum = 0;
  // The sum starts behind the cleared 64-byte header, so storing it at 12 does not change it. The
  // last word read covers bytes 1852 to 1855.
  for (std::size_t i = 64; i <= 1852; i += 4) sum += LoadLe32(block, i);
  StoreLe32(block, 12, sum);
  return block;
}

// The size is checked before top_base is computed, since the unsigned subtraction would wrap.
// Modules are encoded here just for their lengths.
TestImagePlaces PlacesOf(const TestImageSpec& recipe) {
  TestImagePlaces places;
  if (recipe.size < kTopBlock) throw std::invalid_argument("test image smaller than 128 KB");
  places.top_base = recipe.size - kTopBlock;
  places.window_base = places.top_base + recipe.marker_window * kWindow;
  places.marker = places.window_base + recipe.marker_offset;
  places.area_end = places.window_base + (recipe.area_end_word & 0xF000u);
  places.checksum_block = places.window_base + (recipe.block_word & 0xF000u);
  places.microcode_table = MicrocodeTable(recipe, places.window_base);
  places.chain_start = recipe.first_module;
  if (recipe.system_bios) {
    const auto bios = MakeModuleBytes(SystemBiosModule(recipe));
    // The added 1 leaves room for the sum byte. The default stored BIOS of little more than 0x8000
    // bytes puts the chain at 0x10000, while an encoded module of 0x12000 bytes puts it at
    // 0x12001, both from first_module.
    places.chain_start =
        recipe.first_module +
        std::max<std::uint32_t>(static_cast<std::uint32_t>(bios.size()) + 1, kMinSystemBios);
  }
  std::uint32_t at = places.chain_start;
  for (const auto& module : recipe.modules) {
    places.module_offsets.push_back(at);
    at += static_cast<std::uint32_t>(MakeModuleBytes(module).size());
  }
  places.chain_end = at;
  return places;
}

std::vector<std::uint8_t> BuildTestImage(const TestImageSpec& recipe) {
  const TestImagePlaces places = PlacesOf(recipe);
  std::vector<std::uint8_t> image(recipe.size, 0xFF);
  if (recipe.system_bios) {
    const auto bios = MakeModuleBytes(SystemBiosModule(recipe));
    Place(image, recipe.first_module, bios, "System BIOS");
    // The sum covers the whole encoded module, with its header and its closing 0, and goes into
    // the byte that PlacesOf left free.
    if (recipe.system_bios_sum_byte && recipe.system_bios_id == kSystemBiosModuleId) {
      std::uint8_t sum = 0;
      for (std::uint8_t b : bios) sum = static_cast<std::uint8_t>(sum + b);
      Place(image, recipe.first_module + bios.size(), std::span<const std::uint8_t>(&sum, 1),
            "System BIOS sum byte");
    }
  }
  for (std::size_t i = 0; i < recipe.modules.size(); ++i)
    Place(image, places.module_offsets[i], MakeModuleBytes(recipe.modules[i]), "module");

  // An erased block page is not written here, so a chain that reaches it keeps its bytes, and
  // ApplyChecksums then finds the page in use.
  if (recipe.marker) {
    if (recipe.block_page == BlockPage::kImd) {
      Place(image, places.checksum_block,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("IMD$"), 4),
            "IMD$ block");
    } else if (recipe.block_page == BlockPage::kCode) {
      Place(image, places.checksum_block, PatternBytes(kBlockBytes, 0x5A), "boot code page");
    }
    // Blocks lie end to end. From the default 0xE800 two of them end at 0xF800, below the record
    // at 0xF900; a third would be partly overwritten when the record is written.
    std::uint32_t at = places.microcode_table;
    for (const auto& block : recipe.boot_microcode) {
      Place(image, at, block, "boot-block microcode");
      at += static_cast<std::uint32_t>(block.size());
    }
  }
  if (recipe.vga_marker_paragraph) {
    std::vector<std::uint8_t> paragraph(16, 0);
    std::memcpy(paragraph.data(), "BtBkVgaRom", 10);
    // The sum is 64 bits wide so that a huge paragraph offset fails in Place instead of wrapping
    // to a low address.
    const std::uint64_t at = std::uint64_t{places.top_base} + *recipe.vga_marker_paragraph;
    Place(image, at, paragraph, "BtBkVgaRom paragraph");
    Place(image, at + 16, recipe.boot_vga_rom, "boot-block VGA ROM");
  }
  if (recipe.marker) {
    const std::uint32_t m = places.marker;
    if (m < kRecordBefore || m + kRecordAfter > recipe.size)
      throw std::invalid_argument("test image: marker record does not fit");
    std::fill(image.begin() + (m - kRecordBefore), image.begin() + (m + kRecordAfter), 0);
    // The negative offset is added in unsigned arithmetic and wraps to m - 26, which the check
    // above keeps inside the image: 0x1F900 gives 0x1F8E6.
    image[m + kFlagsAt] = recipe.flags;
    std::memcpy(image.data() + m, "*BBSS*", 6);
    StoreLe16(image, m + kPageWordAt, recipe.page_word);
    StoreLe16(image, m + kAreaEndWordAt, recipe.area_end_word);
    StoreLe16(image, m + kBlockWordAt, recipe.block_word);
    StoreLe16(image, m + kMicrocodePointerAt, MicrocodePointerWord(recipe, places.window_base));
  }
  // Written with or without a marker, and before the checksums because they cover this byte.
  image[places.top_base + kLogoOptions] = recipe.logo_options;
  if (recipe.marker && recipe.checksums) ApplyChecksums(image, recipe, places);
  return image;
}

std::vector<ChainModule> ReadChainBack(std::span<const std::uint8_t> image, std::uint32_t start,
                                       std::uint32_t end) {
  std::vector<ChainModule> chain;
  end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(image.size()));
  // A 64-bit position keeps a damaged packed_size from wrapping the sums below and passing the end
  // test.
  std::uint64_t at = start;
  while (at + kNameOffset <= end) {
    const auto rest = image.subspan(at, std::min<std::size_t>(end - at, kMaxHeaderSize + 2));
    if (LoadLe32(rest, kPackedSizeOffset) == kErasedPackedSize) break;
    const auto header = DecodeModuleHeader(rest);
    if (!header) break;
    // header_size leaves out the first two bytes of the header, and the 1 added below skips the
    // module's end mark. A module at 0x10000 with header_size 37 and 0x100 packed bytes has its
    // data at 0x10027 and its successor at 0x10128.
    const std::uint64_t data_at = at + header->header_size + 2;
    const std::uint64_t next = data_at + header->packed_size + 1;
    if (next > end) break;
    ChainModule module;
    module.offset = static_cast<std::uint32_t>(at);
    module.module_id = header->module_id;
    module.header = *header;
    module.data.assign(image.begin() + static_cast<std::ptrdiff_t>(data_at),
                       image.begin() + static_cast<std::ptrdiff_t>(data_at + header->packed_size));
    chain.push_back(std::move(module));
    at = next;
  }
  return chain;
}

// Sums from up to but not including to, and stops early at the end of the image.
std::uint8_t ByteSum(std::span<const std::uint8_t> image, std::uint32_t from, std::uint32_t to) {
  unsigned sum = 0;
  for (std::uint32_t i = from; i < to && i < image.size(); ++i) sum += image[i];
  return static_cast<std::uint8_t>(sum);
}

// Words are paired starting at from, so its parity decides which bytes go together; an odd last
// byte is left out.
std::uint16_t WordSum(std::span<const std::uint8_t> image, std::uint32_t from) {
  unsigned sum = 0;
  for (std::size_t i = from; i + 1 < image.size(); i += 2) sum += LoadLe16(image, i);
  return static_cast<std::uint16_t>(sum);
}

}  // namespace tolvex::test
