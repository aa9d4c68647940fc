/*
 * Compares two images in two steps. Each is first turned into a HeldImage: its layout, and its
 * modules with their raw and decoded bytes. PartnersOf then pairs the modules of A with those of B
 * and marks the ones taken in B, so that whatever stays unmarked can be listed as B's own. For
 * images of equal size, DiffBytes afterwards compares the bytes no module of either image covers,
 * and names each range from A's layout. The result is the same if each pair is the same and no
 * such range is left.
 */
#include "reports/image_diff.h"

#include <algorithm>
#include <span>

#include "base/kinds.h"
#include "base/listing_name.h"
#include "base/sha256.h"
#include "image/chain.h"
#include "image/checksum_places.h"
#include "image/layout.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"

namespace tolvex {
namespace {

// One module of one image, with what the comparison needs of it.
struct Held {
  DiffSide side;
  std::uint16_t module_id = 0;
  std::string listing_name;
  std::uint32_t bytes_end = 0;  // offset + the module's own extent
  std::vector<std::uint8_t> raw;
  // Left empty, like side.sha256, when the module does not decode; raw is filled either way and is
  // what such a module is compared by.
  std::vector<std::uint8_t> data;
  bool paired = false;
};

Held HoldModule(ImageBytes& image, const ChainLink& m, CodecState& codec) {
  Held held;
  held.module_id = m.entry.module_id;
  held.listing_name = TrimmedListingName(m.entry.module_id, m.entry.id_offset);
  held.side.offset = m.offset;
  held.side.id_offset = m.entry.id_offset;
  held.side.stored_name = ReadStoredName(image, m.offset, m.entry);
  held.side.unpacked_size = m.entry.unpacked_size;
  held.side.packed_size = m.entry.packed_size;
  // The module's own bytes, not the listing's System BIOS extent (at least
  // 10000h): what lies between the System BIOS and the chain is not the module.
  const std::uint32_t own = ModuleExtent(m.entry).value_or(m.extent);
  // Added in 64 bits so that a large extent cannot wrap round to a small end, then cut to the
  // image size, so bytes_end can serve as an exclusive bound in the image.
  const std::uint64_t end = std::uint64_t{m.offset} + std::min(own, m.extent);
  held.bytes_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, image.size));
  held.raw = ReadModuleBytes(image, m.offset, held.bytes_end - m.offset);
  ModuleVerdict decoded = DecodeToVerdict(held.raw, codec);
  held.side.decodes = decoded.error.empty();
  if (held.side.decodes) {
    held.side.sha256 = Sha256Hex(decoded.data);
    held.data = std::move(decoded.data);
  }
  return held;
}

struct HeldImage {
  ImageLayout layout;
  std::vector<Held> modules;
  std::uint32_t chain_end = 0;
  std::uint32_t system_bios_end = 0;
};

HeldImage HoldImage(ImageBytes& image, CodecState& codec) {
  HeldImage held;
  held.layout = LocateLayout(image);
  const ChainLink bios = ListedSystemBios(image, held.layout);
  if (!bios.entry.erased && bios.entry.is_lh) {
    // Held before the chain, so the System BIOS comes first in the modules and in the diff made
    // from them.
    held.modules.push_back(HoldModule(image, bios, codec));
    held.modules.back().listing_name = "System BIOS";
    held.system_bios_end = held.modules.back().bytes_end;
  }
  // With no module in the chain, its end is its start, and the whole rest of the area up to
  // area_end counts as lying after it.
  held.chain_end = held.layout.chain_start;
  for (const ChainLink& m : WalkChain(image, held.layout).links) {
    held.modules.push_back(HoldModule(image, m, codec));
    held.chain_end = held.modules.back().bytes_end;
  }
  return held;
}

// Decoded data is compared when both sides have it, so a module packed in another way still
// agrees. If either side does not decode, the raw bytes are compared, header included.
bool SameContents(const Held& a, const Held& b) {
  if (a.side.decodes && b.side.decodes) return a.data == b.data;
  return a.raw == b.raw;
}

ModulePair PairOf(const Held& a, const Held& b) {
  ModulePair pair;
  pair.module_id = a.module_id;
  pair.listing_name = a.listing_name;
  pair.a = a.side;
  pair.b = b.side;
  const bool same_contents = SameContents(a, b);
  pair.same_contents = same_contents;
  // The stored name and ID offset are the header fields that count here. A module that merely
  // moved, or whose packed size changed while its data did not, is still kSame.
  const bool same_header =
      a.side.stored_name == b.side.stored_name && a.side.id_offset == b.side.id_offset;
  pair.state = same_contents && same_header ? PairState::kSame : PairState::kChanged;
  if (!a.side.decodes || !b.side.decodes)
    pair.note = "does not decode; compared by its bytes";
  else if (same_contents && !same_header)
    pair.note = "same contents, header differs";
  return pair;
}

ModulePair Single(const Held& held, bool in_a) {
  ModulePair pair;
  pair.module_id = held.module_id;
  pair.listing_name = held.listing_name;
  pair.state = in_a ? PairState::kOnlyInA : PairState::kOnlyInB;
  (in_a ? pair.a : pair.b) = held.side;
  return pair;
}

// Pairs the modules of A with those of B of the same ID (which carries the
// slot of an option ROM). Where several of one ID could pair, the stored name
// decides first and the contents second, so that a module gone from among
// several does not shift the rest and a renamed copy finds its twin; the
// others of that ID then pair in chain order.
std::vector<Held*> PartnersOf(std::vector<Held>& in_a, std::vector<Held>& in_b) {
  struct Pass {
    bool by_name;
    bool by_contents;
  };
  constexpr Pass kPasses[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  // These point into in_b, so that vector must not grow or be moved from while the partners are in
  // use.
  std::vector<Held*> partners(in_a.size(), nullptr);
  // Each pass runs over all of A before a looser one starts, so a weak match cannot take a module
  // that a stronger one needs. If A holds X, Y, Z under one ID and B holds X, Z, the first pass
  // pairs X and Z by name and contents, and Y stays without a partner instead of taking Z.
  for (const Pass pass : kPasses) {
    for (std::size_t i = 0; i < in_a.size(); ++i) {
      if (partners[i] != nullptr) continue;
      const Held& a = in_a[i];
      // Two modules that do not decode both have an empty digest, which would pass for equal
      // contents; they can still pair by name or by ID alone.
      if (pass.by_contents && a.side.sha256.empty()) continue;
      for (Held& b : in_b) {
        if (b.paired || b.module_id != a.module_id) continue;
        if (pass.by_name && b.side.stored_name != a.side.stored_name) continue;
        if (pass.by_contents && b.side.sha256 != a.side.sha256) continue;
        b.paired = true;
        partners[i] = &b;
        break;
      }
    }
  }
  return partners;
}

// Kept in 64 bits so that offset plus size cannot wrap. A place whose end is not above its start
// matches no offset.
struct Place {
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // exclusive
  const char* name = "";
};

// The named places of an image, most specific first: the places the
// checksum pass writes (as the pass itself finds them) before the marker
// record, which some images' checksum word lies inside.
std::vector<Place> PlacesOf(ImageBytes& image, const HeldImage& held) {
  const ImageLayout& l = held.layout;
  std::vector<Place> places;
  for (const ChecksumSpan& span : ChecksumSpansOf(image, l))
    places.push_back({span.offset, std::uint64_t{span.offset} + span.size, span.name});
  if (l.marker_found) {
    const MarkerRecordSpan record = MarkerRecordOf(l);
    places.push_back({record.from, record.to, "boot-block marker record"});
  }
  const VgaSlot slot = FindBootBlockVgaSlot(image, l.top_base, true);
  if (slot.rom_present)
    places.push_back({std::uint64_t{l.top_base} + slot.offset,
                      std::uint64_t{l.top_base} + kNoVgaSlot, "boot-block VGA ROM"});
  if (l.first_module > 0) places.push_back({0, l.first_module, "before the System BIOS"});
  // Without a System BIOS, system_bios_end is 0 and this place begins at the start of the file;
  // offsets below first_module still get the name of the place before it, as that is found first.
  if (held.system_bios_end < l.chain_start)
    places.push_back(
        {held.system_bios_end, l.chain_start, "between the System BIOS and the chain"});
  if (held.chain_end < l.area_end)
    places.push_back({held.chain_end, l.area_end, "after the chain"});
  // Last because it takes in all from area_end to the end of the file, including any checksum
  // place or VGA ROM there that has a name of its own.
  places.push_back({l.area_end, l.file_size, "boot block"});
  return places;
}

// The first place that holds the offset wins, so the order PlacesOf builds is part of the result.
const char* PlaceName(const std::vector<Place>& places, std::uint32_t offset) {
  for (const Place& p : places) {
    if (offset >= p.from && offset < p.to) return p.name;
  }
  return "compressed area";
}

void MarkModules(const HeldImage& held, std::vector<bool>& covered) {
  for (const Held& m : held.modules) {
    const std::uint32_t to = std::min<std::uint32_t>(m.bytes_end, covered.size());
    for (std::uint32_t i = m.side.offset; i < to; ++i) covered[i] = true;
  }
}

std::vector<ByteRange> DiffBytes(ImageBytes& a, ImageBytes& b, const HeldImage& held_a,
                                 const HeldImage& held_b) {
  std::vector<std::uint8_t> bytes_a(a.size);
  std::vector<std::uint8_t> bytes_b(b.size);
  ReadAt(a, 0, bytes_a);
  ReadAt(b, 0, bytes_b);
  // A byte inside a module of either image is left out, since the module pairs already account for
  // it. One flag per byte serves both images, which must therefore be of equal size, as must the
  // two buffers indexed together below.
  std::vector<bool> covered(a.size, false);
  MarkModules(held_a, covered);
  MarkModules(held_b, covered);
  const std::vector<Place> places = PlacesOf(a, held_a);
  std::vector<ByteRange> ranges;
  for (std::uint32_t i = 0; i < a.size; ++i) {
    if (covered[i] || bytes_a[i] == bytes_b[i]) continue;
    const char* place = PlaceName(places, i);
    // The offsets rise, so the subtraction cannot wrap. With the last difference at 100, one at
    // 117 has 16 bytes between and joins the range; one at 118 starts a new range, as does a
    // change of place.
    if (!ranges.empty() && i - ranges.back().last <= kDiffRangeGap + 1 &&
        ranges.back().place == place) {
      ranges.back().last = i;
      ++ranges.back().differing;
    } else {
      ranges.push_back({i, i, 1, place});
    }
  }
  return ranges;
}

}  // namespace

ImageDiff DiffImages(ImageBytes& a, ImageBytes& b, CodecState& codec) {
  ImageDiff diff;
  diff.size_a = a.size;
  diff.size_b = b.size;
  HeldImage held_a = HoldImage(a, codec);
  HeldImage held_b = HoldImage(b, codec);
  diff.identity_a = ReadImageIdentity(a, held_a.layout, codec);
  diff.identity_b = ReadImageIdentity(b, held_b.layout, codec);
  const std::vector<Held*> partners = PartnersOf(held_a.modules, held_b.modules);
  for (std::size_t i = 0; i < held_a.modules.size(); ++i) {
    const Held& m = held_a.modules[i];
    diff.modules.push_back(partners[i] == nullptr ? Single(m, true) : PairOf(m, *partners[i]));
  }
  // The paired flags were set by PartnersOf, so this loop has to come after it.
  for (const Held& m : held_b.modules) {
    if (!m.paired) diff.modules.push_back(Single(m, false));
  }
  for (const ModulePair& pair : diff.modules)
    diff.same = diff.same && pair.state == PairState::kSame;
  if (a.size == b.size) {
    diff.bytes = DiffBytes(a, b, held_a, held_b);
    diff.same = diff.same && diff.bytes.empty();
  } else {
    diff.same = false;
  }
  return diff;
}

}  // namespace tolvex
