// One whole option of the tool (an add, a release or an extract) on a fuzzed
// image held in memory and a fuzzed payload, through the tool's own run
// (everything but the commit), then the checks of the end-to-end tests: a
// failed or refused option leaves the image as it was; a changed image has a
// chain that walks to its end inside the area, module headers whose sums
// hold, its checksums in place, and no byte changed outside the compressed
// area and the checksum places.
//
// Input: byte 0 picks the option, byte 1 the menu answer, bytes 2-3 (little
// endian) the payload length, then the payload, then the image (byte for
// byte, erased flash after it).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/fatal_error.h"
#include "cli/run.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"
#include "image/layout.h"
#include "lzh/module_header.h"

namespace {

using tolvex::ImageLayout;
using Bytes = std::vector<std::uint8_t>;

struct OptionForm {
  const char* word;
  const char* argument;     // "P": the payload file; "" none
  const char* more;         // a third word, or ""
  const char* long_option;  // before the image, or ""
};

constexpr std::array<OptionForm, 27> kOptions = {{
    {"/vga", "P", "", ""},
    {"/pci", "P", "", ""},
    {"/isa", "P", "", ""},
    {"/isa", "P", "D000", ""},
    {"/logo", "P", "", ""},
    {"/epa", "P", "", ""},
    {"/mib", "P", "", ""},
    {"/cpucode", "P", "", ""},
    {"/acpi", "P", "", ""},
    {"/acpitbl", "P", "", ""},
    {"/oem0", "P", "", ""},
    {"/other", "4012:0", "P", ""},
    {"/btvga", "P", "", ""},
    {"/logo1", "P", "", ""},
    {"/vga", "release", "", ""},
    {"/pci", "release", "", ""},
    {"/isa", "release", "", ""},
    {"/logo", "release", "", ""},
    {"/oem0", "release", "", ""},
    {"/vga", "extract", "", ""},
    {"/pci", "extract", "", ""},
    {"/logo", "extract", "", ""},
    {"/cpucode", "extract", "", ""},
    {"/oem0", "extract", "", ""},
    // Option ROM adds whose copy gets its sum corrected.
    {"/vga", "P", "", "--fix-rom-checksum"},
    {"/isa", "P", "D000", "--fix-rom-checksum"},
    {"/btvga", "P", "", "--fix-rom-checksum"},
}};

// Menu answers: slot characters, then a bad one.
constexpr char kAnswers[] = "123456ABCDZ0";

// The whole-image sums bound every index themselves: without checks per byte
// (and on the raw bytes, so that nothing instrumented is called per byte)
// they cost a fraction of the run they check.
__attribute__((no_sanitize("address", "undefined"))) std::uint32_t ByteSum(const Bytes& image,
                                                                           std::uint64_t from,
                                                                           std::uint64_t to) {
  const std::uint8_t* const bytes = image.data();
  const std::uint64_t end = std::min<std::uint64_t>(to, image.size());
  std::uint32_t sum = 0;
  for (std::uint64_t at = from; at < end; ++at) sum += bytes[at];
  return sum;
}

__attribute__((no_sanitize("address", "undefined"))) std::uint16_t WordSum(const Bytes& image,
                                                                           std::uint64_t from) {
  const std::uint8_t* const bytes = image.data();
  const std::uint64_t size = image.size();
  std::uint32_t low = 0, high = 0;
  for (std::uint64_t at = from; at + 1 < size; at += 2) {
    low += bytes[at];
    high += bytes[at + 1];
  }
  return static_cast<std::uint16_t>(low + (high << 8));
}

bool IsErased(const Bytes& image, std::uint64_t from, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i)
    if (from + i >= image.size() || image[from + i] != 0xFF) return false;
  return true;
}

// The checksum block's own form: a word, entries 00 00 FE FF, 0xFF after.
bool BlockForm(const Bytes& image, std::uint64_t at) {
  if (at + 1024 > image.size()) return false;
  std::uint64_t p = at + 2;
  while (p + 4 <= at + 1024 && image[p] == 0 && image[p + 1] == 0 && image[p + 2] == 0xFE &&
         image[p + 3] == 0xFF)
    p += 4;
  return IsErased(image, p, at + 1024 - p);
}

enum class Block { kNone, kImd, kBlock };

Block BlockUse(const Bytes& image, const ImageLayout& layout) {
  if (!layout.block_flag || layout.checksum_block + 1024ull > image.size()) return Block::kNone;
  const std::uint64_t at = layout.checksum_block;
  if (image[at] == 'I' && image[at + 1] == 'M' && image[at + 2] == 'D' && image[at + 3] == '$')
    return Block::kImd;
  if (IsErased(image, at, 1024) || BlockForm(image, at)) return Block::kBlock;
  return Block::kNone;
}

// A chain from start to an erased header inside end, every header whole and
// summed. Gives false when it does not walk.
bool ChainWalks(const Bytes& image, std::uint32_t start, std::uint32_t end) {
  std::uint64_t at = start;
  for (int guard = 0; guard < 4096; ++guard) {
    // The tool's walks end where no header block fits before the area end.
    if (end < 64 || at >= end - 64) return true;
    if (tolvex::LoadLe32(std::span<const std::uint8_t>(image), at + 7) == 0xFFFFFFFFu) return true;
    const auto header = tolvex::DecodeModuleHeader(
        std::span<const std::uint8_t>(image).subspan(at, std::min<std::uint64_t>(257, end - at)));
    if (!header) return false;
    const std::size_t h = header->header_size;
    // An ISA module's sum leaves out the address in its id_offset.
    std::vector<std::uint8_t> cleared(image.begin() + at + 2, image.begin() + at + 2 + h);
    const bool isa = header->module_id >= 0x40A0 && header->module_id <= 0x40A7;
    const std::uint8_t sum = tolvex::HeaderSum(cleared);
    if (isa) cleared[15 - 2] = cleared[16 - 2] = 0;
    if (header->header_sum != sum && header->header_sum != tolvex::HeaderSum(cleared)) return false;
    at += std::uint64_t{header->packed_size} + h + 3;
  }
  return false;
}

struct Owned {
  std::uint64_t from, to;
};

bool Inside(std::uint64_t at, const std::vector<Owned>& places) {
  for (const Owned& p : places)
    if (at >= p.from && at < p.to) return true;
  return false;
}

// What a successful option may change, and the checks of the result.
void CheckChanged(const Bytes& before, const Bytes& after, const ImageLayout& layout,
                  bool boot_block_vga) {
  using tolvex::fuzz::Fault;
  if (after.size() != before.size()) Fault("the image changed its size");
  std::uint64_t page = layout.checksum_page;
  if (layout.banked_image) page |= 0xF000;
  const std::uint64_t pair = page + 0xFFE;
  const Block use = BlockUse(before, layout);
  std::vector<Owned> places = {{layout.chain_start, layout.area_end}, {pair, pair + 2}};
  if (use == Block::kBlock)
    places.push_back({layout.checksum_block, layout.checksum_block + 1024ull});
  else if (use == Block::kNone)
    places.push_back({layout.top_base + 0x1E054ull, layout.top_base + 0x1E056ull});
  // The boot-block VGA ROM lies in the top block.
  if (boot_block_vga) places.push_back({layout.top_base, before.size()});
  // Stretch by stretch: most of the image is as it was.
  constexpr std::size_t kStretch = 4096;
  for (std::size_t at = 0; at < before.size(); at += kStretch) {
    const std::size_t n = std::min(kStretch, before.size() - at);
    if (std::memcmp(before.data() + at, after.data() + at, n) == 0) continue;
    for (std::size_t i = at; i < at + n; ++i)
      if (before[i] != after[i] && !Inside(i, places))
        Fault("byte %zX changed outside the option's places (area %X-%X)", i, layout.chain_start,
              layout.area_end);
  }

  if (!boot_block_vga && ChainWalks(before, layout.chain_start, layout.area_end) &&
      !ChainWalks(after, layout.chain_start, layout.area_end))
    Fault("the chain no longer walks from %X to its end", layout.chain_start);
  // The pair holds the byte sum taken before the word (or the block) was
  // adjusted, and keeps the pair's own byte total.
  if (pair + 2 <= after.size()) {
    static Bytes unbalanced;  // kept: its buffer is reused
    unbalanced = after;
    const std::uint64_t word =
        use == Block::kBlock ? layout.checksum_block : layout.top_base + 0x1E054ull;
    const std::uint64_t word_end = use == Block::kBlock ? word + 1024 : word + 2;
    if (use != Block::kImd)
      for (std::uint64_t i = word; i < word_end && i < after.size(); ++i) unbalanced[i] = before[i];
    const auto s = static_cast<std::uint8_t>(ByteSum(unbalanced, layout.first_module, pair));
    if (after[pair] != s ||
        after[pair + 1] != static_cast<std::uint8_t>(before[pair + 1] + s - before[pair]))
      Fault("the checksum byte pair at %llX does not hold", static_cast<unsigned long long>(pair));
  }
  if (use != Block::kImd && WordSum(after, layout.first_module) != 0)
    Fault("the checksum word does not hold");
  if (use == Block::kBlock && (ByteSum(after, layout.first_module, after.size()) & 0xFF) != 0)
    Fault("the checksum block does not balance the byte sum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const OptionForm& form = kOptions[data[0] % kOptions.size()];
  const char answer = kAnswers[data[1] % (sizeof kAnswers - 1)];
  const std::size_t payload_size = std::min<std::size_t>(data[2] | (data[3] << 8), size - 4);
  const Bytes payload(data + 4, data + 4 + payload_size);
  // Kept from input to input: fresh megabytes cost page faults.
  static Bytes before, after;
  tolvex::fuzz::ImageFromInput({data + 4 + payload_size, size - 4 - payload_size}, before);
  static tolvex::ImageFile image;
  tolvex::fuzz::MemoryImageInto(before, "image.bin", image);
  const ImageLayout layout = tolvex::LocateLayout(image);

  // The image stays in memory; the payload and the tool's work files go to
  // the scratch directory.
  tolvex::fuzz::ScratchScope scope;
  if (!tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath("payload.bin"), payload)) return 0;
  std::vector<std::string> words = {"tolvex"};
  if (*form.long_option != '\0') words.push_back(form.long_option);
  words.push_back("image.bin");
  words.push_back(form.word);
  for (const char* word : {form.argument, form.more}) {
    if (*word == '\0') continue;
    // Relative: it goes to the scratch directory, and the name stored in the
    // module does not depend on where that lies.
    words.push_back(std::string(word) == "P" ? "payload.bin" : word);
  }
  words.push_back("/err");
  char* envp[] = {nullptr};

  // The menu choice, then an empty line: the offered file name.
  char answers[] = {answer, '\n', '\n', '\0'};
  std::FILE* input = fmemopen(answers, 3, "r");
  std::FILE* const saved_stdin = stdin;
  stdin = input;
  // The run's own end: a fatal stop is its message and status 1, and leaves
  // the image as it was read.
  const int status = tolvex::RunTolvexInMemory(words, envp, before, after);
  stdin = saved_stdin;
  if (input != nullptr) std::fclose(input);

  const bool extract = std::string(form.argument) == "extract";
  if (status != 0 || !layout.writable || extract) {
    if (after != before)
      tolvex::fuzz::Fault("%s %s changed the image (status %d%s)", form.word, form.argument, status,
                          layout.writable ? "" : ", image not writable");
  } else if (after != before) {
    CheckChanged(before, after, layout, std::string(form.word) == "/btvga");
  }
  return 0;
}
