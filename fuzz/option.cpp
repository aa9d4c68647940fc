// Up to four options of the tool in one run (adds with their files or the
// kinds' default files, releases, extracts, the listing, the boot-block VGA
// ROM, or one microcode add or remove), in any order, with long options, on a
// fuzzed image held in memory, through the tool's own run (everything but the
// commit). Then the checks of the end-to-end tests: a run that cannot or
// must not change the image (not writable, only extracts and listings, a
// refused command line, a single option that failed) leaves it as it was; a
// changed image has a chain that walks to its end inside the area, module
// headers whose sums hold, its checksums in place, and no byte changed
// outside the compressed area and the checksum places; its module set is the
// one the options ask for: an add puts in at most one module of its kind and
// takes out only modules it replaces (its ID, or for the VGA and PCI kinds
// slot modules), a release takes out at most one module of its kind, a
// microcode edit replaces the microcode module, and every other module stays,
// byte for byte. A dry run reports as many changed bytes as its image shows.
//
// The input form: fuzz/option_forms.h.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/fatal_error.h"
#include "cli/run.h"
#include "fuzz/option_forms.h"
#include "fuzz/support/captured_output.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"
#include "image/layout.h"
#include "lzh/module_header.h"

namespace {

using tolvex::ImageLayout;
using tolvex::fuzz::Fault;
using tolvex::fuzz::kOptionForms;
using tolvex::fuzz::OptionForm;
using tolvex::fuzz::Use;
using Bytes = std::vector<std::uint8_t>;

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

// Whether one of the places holds all of from-to.
bool Covers(const std::vector<Owned>& places, std::uint64_t from, std::uint64_t to) {
  return std::any_of(places.begin(), places.end(),
                     [&](const Owned& p) { return from >= p.from && to <= p.to; });
}

std::uint64_t PairPlace(const ImageLayout& layout) {
  std::uint64_t page = layout.checksum_page;
  if (layout.banked_image) page |= 0xF000;
  return page + 0xFFE;
}

// The places the checksum pass writes: the byte pair, and the checksum block
// or the fixed checksum word.
std::vector<Owned> SumPlaces(const Bytes& before, const ImageLayout& layout) {
  const std::uint64_t pair = PairPlace(layout);
  std::vector<Owned> places = {{pair, pair + 2}};
  const Block use = BlockUse(before, layout);
  if (use == Block::kBlock)
    places.push_back({layout.checksum_block, layout.checksum_block + 1024ull});
  else if (use == Block::kNone)
    places.push_back({layout.top_base + 0x1E054ull, layout.top_base + 0x1E056ull});
  return places;
}

// What a successful option may change, and the checks of the result.
void CheckChanged(const Bytes& before, const Bytes& after, const ImageLayout& layout,
                  bool boot_block_vga) {
  using tolvex::fuzz::Fault;
  if (after.size() != before.size()) Fault("the image changed its size");
  const std::uint64_t pair = PairPlace(layout);
  const Block use = BlockUse(before, layout);
  std::vector<Owned> places = SumPlaces(before, layout);
  places.push_back({layout.chain_start, layout.area_end});
  // The boot-block VGA ROM lies in the top block.
  if (boot_block_vga) places.push_back({layout.top_base, before.size()});
  // Stretch by stretch: most of the image is as it was.
  constexpr std::size_t kStretch = 4096;
  for (std::size_t at = 0; at < before.size(); at += kStretch) {
    const std::size_t n = std::min(kStretch, before.size() - at);
    if (std::memcmp(before.data() + at, after.data() + at, n) == 0 || Covers(places, at, at + n))
      continue;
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
    const std::uint64_t word =
        use == Block::kBlock ? layout.checksum_block : layout.top_base + 0x1E054ull;
    const std::uint64_t word_end = use == Block::kBlock ? word + 1024 : word + 2;
    // The sum of the image with the word's (or block's) bytes as they were:
    // the sum as it is, corrected by their change (modulo 256 is enough).
    std::uint32_t sum = ByteSum(after, layout.first_module, pair);
    if (use != Block::kImd)
      for (std::uint64_t i = std::max<std::uint64_t>(word, layout.first_module);
           i < word_end && i < pair; ++i)
        sum += static_cast<std::uint32_t>(before[i]) - after[i];
    const auto s = static_cast<std::uint8_t>(sum);
    if (after[pair] != s ||
        after[pair + 1] != static_cast<std::uint8_t>(before[pair + 1] + s - before[pair]))
      Fault("the checksum byte pair at %llX does not hold", static_cast<unsigned long long>(pair));
  }
  if (use != Block::kImd && WordSum(after, layout.first_module) != 0)
    Fault("the checksum word does not hold");
  if (use == Block::kBlock && (ByteSum(after, layout.first_module, after.size()) & 0xFF) != 0)
    Fault("the checksum block does not balance the byte sum");
}

// One module of the chain: its ID and the bytes of its extent.
struct Module {
  std::uint16_t id;
  std::span<const std::uint8_t> bytes;
};

// The modules from start as the tool's walks see them, up to an erased
// header or the last place a header block fits before end; nothing when a
// header there does not decode.
std::optional<std::vector<Module>> ModulesOf(const Bytes& image, std::uint32_t start,
                                             std::uint32_t end) {
  std::vector<Module> modules;
  const std::span<const std::uint8_t> all(image);
  std::uint64_t at = start;
  for (int guard = 0; guard < 4096; ++guard) {
    if (end < 64 || at >= end - 64 || at + 64 > image.size()) return modules;
    if (tolvex::LoadLe32(all, at + 7) == 0xFFFFFFFFu) return modules;
    const auto header = tolvex::DecodeModuleHeader(
        all.subspan(at, std::min<std::uint64_t>(257, image.size() - at)));
    if (!header || std::memcmp(header->method.data(), "-lh", 3) != 0) return std::nullopt;
    const std::uint64_t extent = std::uint64_t{header->packed_size} + header->header_size + 3;
    modules.push_back({header->module_id, all.subspan(at, std::min(extent, image.size() - at))});
    at += extent;
  }
  return std::nullopt;
}

bool Less(const Module& a, const Module& b) {
  return std::lexicographical_compare(a.bytes.begin(), a.bytes.end(), b.bytes.begin(),
                                      b.bytes.end());
}

// The modules of a that b lacks (as multisets of their bytes); both sorted.
std::vector<Module> Missing(const std::vector<Module>& a, const std::vector<Module>& b) {
  std::vector<Module> missing;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing), Less);
  return missing;
}

// Module IDs an option may take out or put in; count < 0: any number.
struct Allowance {
  std::uint16_t from, to;
  int count;
};

void AllowancesOf(const OptionForm& form, std::vector<Allowance>& out, std::vector<Allowance>& in) {
  const std::uint16_t id = form.module_id;
  switch (form.use) {
    case Use::kAdd:
      if (id == 0x4080 || id == 0x4086) {
        // A ROM of the same device replaces a module of any slot range; the
        // new one takes the first free slot of its kind (a PCI ROM may run
        // on into the ISA range).
        out.push_back({0x4080, 0x40A7, -1});
        in.push_back({id, static_cast<std::uint16_t>(id == 0x4080 ? 0x4085 : 0x40A7), 1});
      } else if (id == 0x40A0) {
        in.push_back({0x40A0, 0x40A7, 1});  // an ISA ROM never replaces one
      } else {
        out.push_back({id, id, -1});
        in.push_back({id, id, 1});
      }
      return;
    case Use::kRelease:
      // The menu's choice: VGA 1-6, PCI A-Z, ISA A-Z and 1-6 (past its range).
      if (id == 0x4080)
        out.push_back({0x4080, 0x4085, 1});
      else if (id == 0x4086)
        out.push_back({0x4086, 0x409F, 1});
      else if (id == 0x40A0)
        out.push_back({0x40A0, 0x40B9, 1});
      else
        out.push_back({id, id, 1});
      return;
    case Use::kMicrocodeAdd:
    case Use::kMicrocodeRemove:
      out.push_back({id, id, -1});
      in.push_back({id, id, 1});
      return;
    case Use::kExtract:
    case Use::kList:
    case Use::kBootVga:
      return;
  }
}

// Each module to one allowance that holds its ID: by ascending ID, to the
// one of those left whose range ends first (which never fails where some
// assignment exists); false when a module finds none.
bool Assign(std::vector<Module> modules, std::vector<Allowance> allowed, Module& stray) {
  std::sort(modules.begin(), modules.end(),
            [](const Module& a, const Module& b) { return a.id < b.id; });
  for (const Module& m : modules) {
    Allowance* best = nullptr;
    for (Allowance& a : allowed) {
      if (m.id < a.from || m.id > a.to || a.count == 0) continue;
      if (a.count < 0) {
        best = &a;
        break;
      }
      if (best == nullptr || a.to < best->to) best = &a;
    }
    if (best == nullptr) {
      stray = m;
      return false;
    }
    if (best->count > 0) --best->count;
  }
  return true;
}

void CheckModuleSet(const Bytes& before, const Bytes& after, const ImageLayout& layout,
                    const std::vector<const OptionForm*>& forms) {
  std::optional<std::vector<Module>> old_set =
      ModulesOf(before, layout.chain_start, layout.area_end);
  if (!old_set) return;  // a chain the tool cannot walk either
  // A chain that runs over a place of the checksum pass has data there that
  // the pass owns: no module of it keeps its bytes for sure.
  for (const Module& m : *old_set) {
    const auto from = static_cast<std::uint64_t>(m.bytes.data() - before.data());
    for (const Owned& place : SumPlaces(before, layout))
      if (place.from < from + m.bytes.size() && from < place.to) return;
  }
  std::optional<std::vector<Module>> new_set =
      ModulesOf(after, layout.chain_start, layout.area_end);
  if (!new_set) Fault("the chain of the changed image no longer walks");
  std::sort(old_set->begin(), old_set->end(), Less);
  std::sort(new_set->begin(), new_set->end(), Less);
  std::vector<Allowance> out, in;
  for (const OptionForm* form : forms) AllowancesOf(*form, out, in);
  Module stray{};
  if (!Assign(Missing(*old_set, *new_set), out, stray))
    Fault("module %04X (%zu bytes) is gone, though no option takes it out", stray.id,
          stray.bytes.size());
  if (!Assign(Missing(*new_set, *old_set), in, stray))
    Fault("module %04X (%zu bytes) appeared, though no option puts it in", stray.id,
          stray.bytes.size());
}

// As the sums: on the raw bytes, and only in the stretches that differ.
__attribute__((no_sanitize("address", "undefined"))) std::uint64_t CountChanged(const Bytes& a,
                                                                                const Bytes& b) {
  const std::size_t common = std::min(a.size(), b.size());
  constexpr std::size_t kStretch = 4096;
  std::uint64_t n = 0;
  for (std::size_t at = 0; at < common; at += kStretch) {
    const std::size_t end = std::min(common, at + kStretch);
    if (std::memcmp(a.data() + at, b.data() + at, end - at) == 0) continue;
    for (std::size_t i = at; i < end; ++i) n += a.data()[i] != b.data()[i] ? 1 : 0;
  }
  return n + std::max(a.size(), b.size()) - common;
}

// The count of the dry run's line: "... (N bytes would change)"; nothing
// without the line.
std::optional<unsigned long long> DryRunCount(const std::string& text) {
  const std::size_t line = text.rfind("Dry run: ");
  if (line == std::string::npos) return std::nullopt;
  const std::size_t open = text.find('(', line);
  unsigned long long n = 0;
  if (open == std::string::npos || std::sscanf(text.c_str() + open, "(%llu bytes", &n) != 1)
    return std::nullopt;
  return n;
}

// The file name of the option at index.
std::string FileName(std::size_t index) { return "P" + std::to_string(index + 1) + ".BIN"; }

// The selector of a remove from its file's bytes.
std::string Selector(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 5> b{};
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), b.size()), b.begin());
  char text[32];
  const unsigned cpuid = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
  if (bytes.size() >= 5)
    std::snprintf(text, sizeof text, "%X/%X", cpuid, b[4]);
  else
    std::snprintf(text, sizeof text, "%X", cpuid);
  return text;
}

struct Option {
  const OptionForm* form;
  std::span<const std::uint8_t> file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t long_options = data[0];
  const char answer = tolvex::fuzz::kAnswers[(data[1] & 0x7F) % tolvex::fuzz::kAnswers.size()];
  const std::size_t count = (data[2] & 0x7F) % tolvex::fuzz::kMaxOptions + 1;
  std::size_t at = 3;
  std::vector<Option> options;
  for (std::size_t i = 0; i < count && at < size; ++i) {
    const OptionForm& form = kOptionForms[data[at++] % kOptionForms.size()];
    Option option{&form, {}};
    if (form.file) {
      if (at + 2 > size) return 0;
      // The declared length is skipped; the file is cut to the bound.
      const std::size_t declared = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
      at += 2;
      option.file = {data + at, std::min({declared, size - at, tolvex::fuzz::kMaxFileBytes})};
      at += std::min(declared, size - at);
    }
    options.push_back(option);
  }
  // Kept from input to input: fresh megabytes cost page faults.
  static tolvex::ImageBytes image;
  static Bytes after;
  if ((data[2] & tolvex::fuzz::kErasedRunsImage) != 0)
    tolvex::fuzz::ImageFromErasedRunsInput({data + at, size - at}, image.bytes);
  else
    tolvex::fuzz::ImageFromInput({data + at, size - at}, image.bytes);
  image.name = "image.bin";
  image.size = static_cast<std::uint32_t>(image.bytes.size());
  image.write_failed = false;
  const Bytes& before = image.bytes;

  // The image stays in memory; the files and the tool's work files go to
  // the scratch directory. Names are relative: they go to the scratch
  // directory, and the names stored in modules do not depend on where it lies.
  tolvex::fuzz::ScratchScope scope;
  std::vector<std::string> words = {"tolvex"};
  const bool dry_run = (long_options & tolvex::fuzz::kLongDryRun) != 0;
  const bool json = (long_options & tolvex::fuzz::kLongJson) != 0;
  if (dry_run) words.push_back("--dry-run");
  if (long_options & tolvex::fuzz::kLongFixRomChecksum) words.push_back("--fix-rom-checksum");
  if (long_options & tolvex::fuzz::kLongForce) words.push_back("--force");
  if (long_options & tolvex::fuzz::kLongSlot) words.push_back(std::string("--slot=") + answer);
  if (json) words.push_back("--json");
  if (long_options & tolvex::fuzz::kLongOutput) words.push_back("--output=OUT.BIN");
  if (long_options & tolvex::fuzz::kLongLogoSignature) words.push_back("--logo-signature=QZBM");
  if (long_options & tolvex::fuzz::kLongEpaForm)
    words.push_back((data[1] & 0x80) != 0 ? "--epa-form=cells" : "--epa-form=bitmap");

  // A microcode edit runs alone: the first one asked for is the run.
  const auto microcode = std::find_if(options.begin(), options.end(), [](const Option& o) {
    return o.form->use == Use::kMicrocodeAdd || o.form->use == Use::kMicrocodeRemove;
  });
  if (microcode != options.end()) options = {*microcode};
  bool checked_status = options.size() == 1;  // a failure leaves the image as it was
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionForm& form = *options[i].form;
    const std::string file = form.default_file != nullptr ? form.default_file : FileName(i);
    if (form.use == Use::kMicrocodeRemove) continue;
    if (form.file && !tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath(file), options[i].file))
      return 0;
    if (form.default_file != nullptr && std::string(form.word) == "/acpitbl" &&
        !tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath("DSDT.AML"), options[i].file))
      return 0;
  }
  if (microcode != options.end()) {
    const Option& edit = options.front();
    words.push_back(edit.form->word);
    words.push_back(edit.form->use == Use::kMicrocodeAdd ? FileName(0) : Selector(edit.file));
    words.push_back("image.bin");
  } else {
    words.push_back("image.bin");
    for (std::size_t i = 0; i < options.size(); ++i) {
      const OptionForm& form = *options[i].form;
      words.push_back(form.word);
      if (*form.parameter != '\0') words.push_back(form.parameter);
      if (form.use == Use::kRelease) words.push_back("release");
      if (form.use == Use::kExtract) words.push_back("extract");
      if (form.file && form.default_file == nullptr) words.push_back(FileName(i));
      if (*form.address != '\0') words.push_back(form.address);
    }
    // A default-file option last would take "/err" for its file.
    if (options.back().form->default_file != nullptr)
      checked_status = false;
    else
      words.push_back("/err");
  }
  char* envp[] = {nullptr};

  // The menu choice, then an empty line: the offered file name.
  char answers[] = {answer, '\n', '\n', answer, '\n', '\n', answer, '\n', '\n', '\0'};
  std::FILE* input = fmemopen(answers, sizeof answers - 1, "r");
  std::FILE* const saved_stdin = stdin;
  stdin = input;
  // The run's own end: a fatal stop is its message and status 1, and leaves
  // the image as it was read.
  int status = 0;
  std::string text;
  if (dry_run && !json) {
    tolvex::fuzz::CapturedOutput output;
    status = tolvex::RunTolvexInMemory(words, envp, before, after);
    text = output.Text();
  } else {
    status = tolvex::RunTolvexInMemory(words, envp, before, after);
  }
  stdin = saved_stdin;
  if (input != nullptr) std::fclose(input);

  const bool changed = after != before;
  if (dry_run && !json) {
    const std::optional<unsigned long long> reported = DryRunCount(text);
    if (reported && *reported != CountChanged(before, after))
      Fault("the dry run reports %llu changed bytes, its image has %llu", *reported,
            static_cast<unsigned long long>(CountChanged(before, after)));
  }
  if (!changed) return 0;
  // The image's layout, as the run found it: only a changed image is checked.
  const ImageLayout layout = tolvex::LocateLayout(image);
  const bool may_change = std::any_of(options.begin(), options.end(), [](const Option& o) {
    return o.form->use != Use::kExtract && o.form->use != Use::kList;
  });
  if (!layout.writable || !may_change || status == 2 || (checked_status && status != 0))
    Fault("%s %s changed the image (status %d%s)", options.front().form->name,
          options.size() > 1 ? "and more" : "alone", status,
          layout.writable ? "" : ", image not writable");
  std::vector<const OptionForm*> forms;
  bool boot_block_vga = false;
  for (const Option& o : options) {
    forms.push_back(o.form);
    boot_block_vga = boot_block_vga || o.form->use == Use::kBootVga;
  }
  CheckChanged(before, after, layout, boot_block_vga);
  CheckModuleSet(before, after, layout, forms);
  return 0;
}
