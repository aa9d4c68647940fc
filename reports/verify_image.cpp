#include "reports/verify_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/hex_text.h"
#include "image/byte_sums.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/checksum_places.h"
#include "image/checksums.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "image/space_after_chain.h"
#include "lzh/module_header.h"
#include "reports/module_contents.h"
#include "reports/system_bios_check.h"

namespace tolvex {
namespace {

// Erased runs shorter than this do not split a stretch of data in two.
constexpr std::uint32_t kDataGap = 16;
constexpr std::uint32_t kRomBlock = 512;
// The marker record's bytes around "*BBSS*": the flags byte 26 before it, the
// microcode pointer ending 35 after it.

std::string Hex(std::uint64_t value) { return HexDigits(value, 5) + "h"; }

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[from + i]);
    if (!text.empty()) text += ' ';
    text += b;
  }
  return text;
}

void Add(std::vector<Finding>& out, Severity severity, std::string check,
         std::optional<std::uint32_t> offset, std::string message) {
  out.push_back(Finding{severity, std::move(check), offset, std::move(message)});
}

std::vector<std::uint8_t> WholeImage(ImageBytes& image) {
  std::vector<std::uint8_t> bytes(image.size);
  ReadAt(image, 0, bytes);
  return bytes;
}

std::string ModuleName(ImageBytes& image, std::uint32_t offset, const ChainEntry& entry) {
  return PrintableName(ReadStoredName(image, offset, entry));
}

// Header sum and decoding of one module; a module that decodes goes to the
// checks on top.
void CheckModule(ImageBytes& image, const ChainLink& link, const std::string& what,
                 CodecState& codec, const ChainModuleChecks& more, std::vector<Finding>& out) {
  const std::vector<std::uint8_t> bytes = ReadModuleBytes(image, link.offset, link.extent);
  const std::string name =
      what + " \"" + ModuleName(image, link.offset, link.entry) + "\" at " + Hex(link.offset);
  if (!HeaderSumHolds(bytes))
    Add(out, Severity::kFault, "header_sum", link.offset, name + ": header sum error");
  const auto fault = [&](const std::string& error) {
    Add(out, Severity::kFault, "decode", link.offset, name + " does not decode: " + error);
  };
  // Bytes the checks read are decoded here and not kept past the call.
  if (more.wants_bytes && more.wants_bytes(link.entry.module_id)) {
    const ModuleVerdict decoded = DecodeToVerdict(bytes, codec);
    if (!decoded.error.empty()) return fault(decoded.error);
    const RomFacts rom = ReadRomFacts(decoded.data);
    if (more.check) more.check({link, decoded.data, rom});
    return;
  }
  const ModuleContents& contents = ReadModuleContents(bytes, ContentsUse::kFacts, codec);
  if (!contents.decode_error.empty()) return fault(contents.decode_error);
  if (more.check) more.check({link, {}, *contents.rom});
}

// Stretches of bytes other than FF in [from, to), as (offset, size).
std::vector<std::pair<std::uint32_t, std::uint32_t>> DataStretches(
    const std::vector<std::uint8_t>& bytes, std::uint32_t from, std::uint32_t to) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stretches;
  to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(bytes.size()));
  std::uint32_t i = from;
  while (i < to) {
    if (bytes[i] == 0xFF) {
      ++i;
      continue;
    }
    const std::uint32_t start = i;
    std::uint32_t last = i;
    for (std::uint32_t gap = 0; i < to && gap < kDataGap; ++i) {
      if (bytes[i] == 0xFF) {
        ++gap;
      } else {
        gap = 0;
        last = i;
      }
    }
    stretches.emplace_back(start, last + 1 - start);
    i = last + 1;
  }
  return stretches;
}

// Leftovers right after the chain and data further on, by the rule the add
// goes by; the data where the free space ends is named as its limit.
void CheckAfterChain(const std::vector<std::uint8_t>& bytes, const SpaceAfterChain& space,
                     std::uint32_t area_end, std::vector<Finding>& out) {
  if (space.leftover_end > space.leftover_from)
    Add(out, Severity::kNotice, "after_chain", space.leftover_from,
        std::to_string(space.leftover_end - space.leftover_from) +
            " leftover bytes right after the chain at " + Hex(space.leftover_from));
  if (space.limit == SpaceLimit::kAreaEnd) return;
  for (const auto& [at, size] : DataStretches(bytes, space.free_end, area_end)) {
    std::string message = "data that is not a module at " + Hex(at) + " (" + std::to_string(size) +
                          " bytes) in the compressed area";
    if (at == space.free_end && space.limit == SpaceLimit::kData)
      message += ": the free space after the chain ends there";
    Add(out, Severity::kNotice, "area_data", at, message);
  }
}

// A stretch that the boot block or the checksum pass owns.
struct OwnedSpan {
  const char* name;
  std::uint64_t at;
  std::uint32_t size;
  bool chain_only = false;  // only a chain module over it is a fault
};

struct ModuleSpan {
  std::uint64_t from;
  std::uint64_t to;
  bool system_bios = false;
};

// Where the checksum pass writes.
std::vector<OwnedSpan> PassSpans(ImageBytes& image, const ImageLayout& layout) {
  std::vector<OwnedSpan> spans;
  for (const ChecksumSpan& span : ChecksumSpansOf(image, layout))
    spans.push_back({span.name, span.offset, span.size});
  return spans;
}

// The pass sums the byte pair before it fixes the word (and the block), so
// run again on its own output it changes them once more. An image it has
// already written shows its marks instead: the word sum from the first
// module is 0, and with the checksum block in use the byte sum too.
bool WrittenByThePass(const std::vector<std::uint8_t>& bytes, const ImageLayout& layout,
                      ChecksumTarget target) {
  // With a tagged block the pass writes the pair alone, and again the same.
  if (target == ChecksumTarget::kTagged) return false;
  const std::uint32_t at = target == ChecksumTarget::kBlock ? layout.checksum_block
                                                            : layout.top_base + kChecksumWordPlace;
  if (at < layout.first_module || (at - layout.first_module) % 2 != 0) return false;
  const std::span<const std::uint8_t> summed =
      std::span(bytes).subspan(std::min<std::size_t>(layout.first_module, bytes.size()));
  return (SumOfWords(summed) & 0xFFFF) == 0 &&
         (target != ChecksumTarget::kBlock || (SumOfBytes(summed) & 0xFF) == 0);
}

// Runs the checksum pass on a copy in memory and names every place it would
// change.
void CheckChecksums(ImageBytes& image, const std::vector<std::uint8_t>& bytes,
                    const ImageLayout& layout, std::vector<Finding>& out) {
  if (!layout.writable || bytes.empty()) return;
  const ChecksumTarget target = ChecksumTargetOf(image, layout);
  if (WrittenByThePass(bytes, layout, target)) return;
  ImageBytes memory = ImageInMemory(bytes, image.name);
  // A pass that cannot complete shows nothing to compare.
  if (!WriteChecksums(memory, layout)) return;
  const std::vector<std::uint8_t>& copy = memory.bytes;
  constexpr std::size_t kShown = 8;  // bytes quoted in a message
  for (const OwnedSpan& place : PassSpans(image, layout)) {
    const std::size_t from = std::min<std::uint64_t>(place.at, copy.size());
    const std::size_t to = std::min<std::uint64_t>(place.at + place.size, copy.size());
    std::size_t first = to;
    std::size_t differing = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (copy[i] == bytes[i]) continue;
      first = std::min(first, i);
      ++differing;
    }
    if (differing == 0) continue;
    const std::size_t shown = std::min(kShown, to - first);
    std::string message = "the checksum pass would rewrite the " + std::string(place.name) +
                          " at " + Hex(first) + ": it holds " + HexBytes(bytes, first, shown) +
                          ", the pass would write " + HexBytes(copy, first, shown);
    if (differing > shown) message += " (" + std::to_string(differing) + " bytes differ)";
    Add(out, Severity::kNotice, "checksum", static_cast<std::uint32_t>(first), message);
  }
}

// What the boot block and the checksum pass own must lie outside every
// module: the pass would write into it, the BIOS would read the wrong bytes.
void CheckPlacesInModules(ImageBytes& image, const ImageLayout& layout,
                          const std::vector<ModuleSpan>& spans, std::vector<Finding>& out) {
  std::vector<OwnedSpan> places;
  if (layout.writable) {
    const ChecksumTarget target = ChecksumTargetOf(image, layout);
    places = PassSpans(image, layout);
    // A module over the checksum block hides it from the pass, which then
    // puts the word at its fixed place: the block is still the one the flag
    // names. A System BIOS module over it is how the factory left the image
    // (some keep the flag with a block page inside the System BIOS above a
    // chain at 0, and boot); no run writes there.
    if (target == ChecksumTarget::kWord && layout.block_flag) {
      const ChecksumSpan block = FlaggedChecksumBlock(layout);
      places.push_back({block.name, block.offset, block.size, true});
    }
  }
  if (layout.marker_found && layout.marker_offset >= kMarkerRecordBefore) {
    const MarkerRecordSpan record = MarkerRecordOf(layout);
    places.push_back({"boot-block marker record", record.from,
                      static_cast<std::uint32_t>(record.to - record.from)});
  }
  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  if (slot.rom_present) {
    std::array<std::uint8_t, 3> rom{};
    ReadAt(image, std::uint64_t{layout.top_base} + slot.offset, rom);
    places.push_back({"boot-block VGA ROM", std::uint64_t{layout.top_base} + slot.offset,
                      std::max<std::uint32_t>(1, rom[2] * kRomBlock)});
  }
  for (const auto& [from, to, system_bios] : spans) {
    for (const OwnedSpan& place : places) {
      if (from >= place.at + place.size || to <= place.at) continue;
      if (system_bios && place.chain_only) continue;
      Add(out, Severity::kFault, "overlap", static_cast<std::uint32_t>(from),
          "the module at " + Hex(from) + " overlaps the " + place.name + " at " + Hex(place.at));
    }
  }
}

void CheckBootVga(ImageBytes& image, const ImageLayout& layout,
                  const std::vector<std::uint8_t>& bytes, std::vector<Finding>& out) {
  const VgaSlot slot = FindBootBlockVgaSlot(image, layout.top_base, true);
  if (!slot.rom_present) return;
  const std::uint64_t at = std::uint64_t{layout.top_base} + slot.offset;
  const std::uint64_t slot_end = std::uint64_t{layout.top_base} + kNoVgaSlot;
  if (at + 3 > bytes.size()) return;
  const std::uint64_t length = std::uint64_t{bytes[at + 2]} * kRomBlock;
  const std::string where = "boot-block VGA ROM at " + Hex(at);
  if (length == 0 || at + length > slot_end || at + length > bytes.size()) {
    Add(out, Severity::kFault, "boot_vga", static_cast<std::uint32_t>(at),
        where + ": its length byte (" + std::to_string(bytes[at + 2]) +
            " blocks of 512) does not fit its slot");
    return;
  }
  unsigned sum = 0;
  for (std::uint64_t i = 0; i < length; ++i) sum += bytes[at + i];
  if ((sum & 0xFF) != 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", sum & 0xFF);
    Add(out, Severity::kFault, "boot_vga", static_cast<std::uint32_t>(at),
        where + ": its byte sum is " + text + "h, not 00h");
  }
}

}  // namespace

std::vector<Finding> VerifyImage(ImageBytes& image, const ImageLayout& layout, CodecState& codec,
                                 const ChainModuleChecks& more) {
  std::vector<Finding> out;
  const std::vector<std::uint8_t> bytes = WholeImage(image);
  if (!layout.problem.empty()) Add(out, Severity::kFault, "layout", std::nullopt, layout.problem);
  if (image.size < kTopBlockSize) return out;

  // The System BIOS module, where the listing finds it.
  const std::uint32_t bios_at = SystemBiosOffset(layout);
  const ChainEntry bios = ReadChainEntry(image, bios_at);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bios_span;
  if (bios.is_lh && bios.module_id == kSystemBiosModuleId) {
    const auto end = ModuleEnd(bios_at, bios);
    if (!end || *end > layout.file_size) {
      Add(out, Severity::kFault, "layout", bios_at,
          "the System BIOS module at " + Hex(bios_at) + " runs past the end of the file");
    } else {
      bios_span.emplace(bios_at, *end);
      CheckModule(image, {bios_at, *end - bios_at, bios}, "System BIOS module", codec, {}, out);
      if (std::optional<Finding> sum = CheckSystemBiosSumByte(image, layout, bios_at))
        out.push_back(std::move(*sum));
    }
  } else if (layout.problem.empty()) {
    Add(out, Severity::kFault, "layout", bios_at,
        "no System BIOS module (module ID 5000h) at " + Hex(bios_at));
  }

  // The chain: inside the area and the file, every module sound.
  const ChainWalk walk = WalkChain(image, layout);
  std::vector<ModuleSpan> spans;
  if (bios_span) spans.push_back({bios_span->first, bios_span->second, true});
  for (const ChainLink& m : walk.links) {
    const ChainEntry& entry = m.entry;
    const std::uint64_t end = std::uint64_t{m.offset} + m.extent;
    const std::string name =
        "module \"" + ModuleName(image, m.offset, entry) + "\" at " + Hex(m.offset);
    if (end > layout.area_end)
      Add(out, Severity::kFault, "chain", m.offset,
          name + " runs past the end of the compressed area at " + Hex(layout.area_end));
    if (bios_span && m.offset < bios_span->second && end > bios_span->first)
      Add(out, Severity::kFault, "overlap", m.offset, name + " overlaps the System BIOS module");
    CheckModule(image, m, "module", codec, more, out);
    spans.push_back({m.offset, end});
  }
  if (walk.stop == ChainStop::kRunsPastFile) {
    const ChainEntry entry = ReadChainEntry(image, walk.end);
    Add(out, Severity::kFault, "chain", walk.end,
        "module \"" + ModuleName(image, walk.end, entry) + "\" at " + Hex(walk.end) +
            " runs past the end of the file");
  }
  // Erased flash never reads "-lh": a module header whose packed size reads
  // as the end mark is damaged, and ends the chain before it and all after.
  if (walk.stop == ChainStop::kErased) {
    const ChainEntry entry = ReadChainEntry(image, walk.end);
    if (entry.is_lh)
      Add(out, Severity::kFault, "chain", walk.end,
          "module \"" + ModuleName(image, walk.end, entry) + "\" at " + Hex(walk.end) +
              " has the end mark FFFFFFFFh for its packed size: the chain ends in front of it");
  }
  if (layout.chain_start != 0 || !walk.links.empty())
    CheckAfterChain(bytes, SpaceAfterWalk(image, layout, walk), layout.area_end, out);

  CheckPlacesInModules(image, layout, spans, out);
  CheckChecksums(image, bytes, layout, out);
  CheckBootVga(image, layout, bytes, out);
  return out;
}

}  // namespace tolvex
