#include "lzh/decode_table.h"

#include <array>

#include "lzh/decode_entry.h"

namespace tolvex {

namespace {

constexpr unsigned kMax = lh5::kMaxCodeLength;
using CodeStarts = std::array<std::uint32_t, kMax + 2>;

// The first canonical code of each length of len, or false when a length is
// over the longest or the code is incomplete or over-full.
bool FirstCodes(unsigned alphabet_size, const std::uint8_t* len, CodeStarts& next_code) {
  std::array<std::uint32_t, kMax + 1> count{};
  for (unsigned i = 0; i < alphabet_size; ++i) {
    if (len[i] > kMax) return false;
    ++count[len[i]];
  }
  std::uint32_t kraft = 0;
  for (unsigned length = 1; length <= kMax; ++length) kraft += count[length] << (kMax - length);
  if (kraft != (1u << kMax)) return false;

  next_code = {};
  for (unsigned length = 1; length <= kMax; ++length)
    next_code[length + 1] = (next_code[length] + count[length]) << 1;
  return true;
}

}  // namespace

bool BuildDecodeTable(unsigned alphabet_size, const std::uint8_t* len, unsigned table_bits,
                      std::uint16_t* table, std::uint8_t* table_len, HuffmanTree& tree) {
  CodeStarts next_code;
  if (!FirstCodes(alphabet_size, len, next_code)) return false;

  const unsigned table_size = 1u << table_bits;
  for (unsigned i = 0; i < table_size; ++i) table[i] = 0;  // 0: no node yet
  unsigned next_node = alphabet_size;
  for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
    const unsigned length = len[symbol];
    if (length == 0) continue;
    const std::uint32_t code = next_code[length]++;
    if (length <= table_bits) {
      const unsigned first = code << (table_bits - length);
      const unsigned last = (code + 1) << (table_bits - length);
      for (unsigned i = first; i < last; ++i) {
        table[i] = static_cast<std::uint16_t>(symbol);
        table_len[i] = static_cast<std::uint8_t>(length);
      }
      continue;
    }
    // Longer codes: the table entry of their first bits leads into a tree.
    // Codes are prefix-free, so a 0 on the path is a missing node, never a
    // symbol.
    std::uint16_t* slot = &table[code >> (length - table_bits)];
    for (int bit = static_cast<int>(length - table_bits) - 1; bit >= 0; --bit) {
      if (*slot == 0) {
        if (next_node >= tree.zero.size()) return false;
        tree.zero[next_node] = tree.one[next_node] = 0;
        *slot = static_cast<std::uint16_t>(next_node++);
      }
      slot = ((code >> bit) & 1) ? &tree.one[*slot] : &tree.zero[*slot];
    }
    *slot = static_cast<std::uint16_t>(symbol);
  }
  return true;
}

}  // namespace tolvex

namespace tolvex {
namespace {

// Sorts the symbols of len by code length, or gives false when the lengths
// form no complete prefix code. Four stretches of the symbols are counted and
// placed side by side: in one stretch, runs of equal lengths would chain each
// count on the one before.
bool SortByLength(unsigned alphabet_size, const std::uint8_t* len, CanonicalOrder& order) {
  constexpr unsigned kWays = 4;
  const unsigned q = alphabet_size / kWays;  // the last stretch takes the rest too
  using Counts = std::array<std::uint16_t, kMax + 2>;
  std::array<Counts, kWays> count{};
  auto tally = [&](unsigned way, unsigned i) {
    const unsigned length = len[i];
    if (length > kMax) return false;
    ++count[way][length];
    return true;
  };
  for (unsigned i = 0; i < q; ++i) {
    bool ok = true;
    for (unsigned way = 0; way < kWays; ++way) ok &= tally(way, way * q + i);
    if (!ok) return false;
  }
  for (unsigned i = kWays * q; i < alphabet_size; ++i)
    if (!tally(kWays - 1, i)) return false;

  std::uint32_t kraft = 0;
  order.first[0] = order.first[1] = 0;
  std::array<Counts, kWays> at{};
  for (unsigned length = 1; length <= kMax; ++length) {
    unsigned next = order.first[length];
    for (unsigned way = 0; way < kWays; ++way) {
      at[way][length] = static_cast<std::uint16_t>(next);
      next += count[way][length];
    }
    order.first[length + 1] = static_cast<std::uint16_t>(next);
    kraft += (next - order.first[length]) << (kMax - length);
  }
  if (kraft != (1u << kMax)) return false;
  auto place = [&](unsigned way, unsigned i) {
    if (len[i] != 0) order.symbols[at[way][len[i]]++] = static_cast<std::uint16_t>(i);
  };
  for (unsigned i = 0; i < q; ++i)
    for (unsigned way = 0; way < kWays; ++way) place(way, way * q + i);
  for (unsigned i = kWays * q; i < alphabet_size; ++i) place(kWays - 1, i);
  return true;
}

void Fill(std::uint32_t* at, unsigned count, std::uint32_t entry) {
  for (unsigned i = 0; i < count; ++i) at[i] = entry;
}

// The codes of order into a primary table of 2^primary_bits entries and
// sub-tables of 16 - primary_bits index bits for the longer codes; each entry
// of a long code is make(symbol, length), a pointer is sub(first entry). In
// canonical order the short codes fill the primary table from its start, one
// run each, which short_run(symbol, length, at, run) fills, and the long ones
// follow with their sub-tables in order, so every entry is written once.
template <typename ShortRun, typename Make, typename Sub>
bool FillEntries(const CanonicalOrder& order, unsigned primary_bits, unsigned capacity,
                 std::uint32_t* entries, ShortRun short_run, Make make, Sub sub) {
  std::uint32_t* at = entries;
  unsigned k = 0;
  for (unsigned length = 1; length <= primary_bits; ++length) {
    const unsigned run = 1u << (primary_bits - length);
    for (; k < order.first[length + 1]; ++k, at += run)
      short_run(order.symbols[k], length, at, run);
  }
  // The long codes tile the rest of the 16-bit codes: a sub-table begins
  // where a code's bits below the prefix are all 0.
  const unsigned sub_bits = kMax - primary_bits;
  const unsigned sub_mask = (1u << sub_bits) - 1;
  unsigned code = static_cast<unsigned>(at - entries) << sub_bits;  // left-aligned to 16 bits
  unsigned next_sub = 1u << primary_bits;
  unsigned start = 0;
  for (unsigned length = primary_bits + 1; length <= kMax; ++length) {
    const unsigned run = 1u << (kMax - length);
    for (; k < order.first[length + 1]; ++k, code += run) {
      if ((code & sub_mask) == 0) {
        if (next_sub + (1u << sub_bits) > capacity) return false;
        entries[code >> sub_bits] = sub(next_sub);
        start = next_sub;
        next_sub += 1u << sub_bits;
      }
      Fill(entries + start + (code & sub_mask), run, make(order.symbols[k], length));
    }
  }
  return true;
}

// The run of a short literal/length code of l1 bits, at: where the code
// that follows lies wholly in the primary index too, its entries take both,
// a literal with a second literal (a pair), a match with its distance code
// (joined). Following bits r begin the second code: the second codes with
// room are the short ones, at the start of their canonical order, and each
// covers 2^(12 - l1 - l2) of the run.
void FillShortCode(unsigned symbol, unsigned l1, const CanonicalOrder& literals,
                   const CanonicalOrder& distances, std::uint32_t* at) {
  using namespace lh5;
  constexpr unsigned kBits = kLiteralEntryBits;
  const unsigned run = 1u << (kBits - l1);
  unsigned r = 0;
  unsigned j = 0;
  if (symbol < kLiteralCount) {
    const std::uint32_t single = LiteralEntry(symbol, l1);
    for (unsigned l2 = 1; l1 + l2 <= kBits; ++l2) {
      const unsigned step = 1u << (kBits - l1 - l2);
      for (; j < literals.first[l2 + 1]; ++j, r += step) {
        const unsigned second = literals.symbols[j];
        Fill(at + r, step,
             second < kLiteralCount ? PairEntry(symbol, second, l1, l1 + l2) : single);
      }
    }
    Fill(at + r, run - r, single);
    return;
  }
  // A distance code may be one class of no bits.
  for (unsigned l2 = 0; l1 + l2 <= kBits; ++l2) {
    const unsigned step = 1u << (kBits - l1 - l2);
    for (; j < distances.first[l2 + 1]; ++j, r += step)
      Fill(at + r, step, JoinedEntry(symbol - kLengthSymbolBias, l1, distances.symbols[j], l2));
  }
  Fill(at + r, run - r, LiteralEntry(symbol, l1));
}

}  // namespace

bool OrderCode(unsigned alphabet_size, const std::uint8_t* len, CanonicalOrder& order) {
  return SortByLength(alphabet_size, len, order);
}

bool BuildLiteralEntries(const CanonicalOrder& literals, const CanonicalOrder& distances,
                         std::uint32_t* entries) {
  using namespace lh5;
  return FillEntries(
      literals, kLiteralEntryBits, kLiteralEntries, entries,
      [&](unsigned symbol, unsigned length, std::uint32_t* at, unsigned) {
        FillShortCode(symbol, length, literals, distances, at);
      },
      LiteralEntry, SubTableEntry);
}

void FillLiteralEntries(unsigned symbol, std::uint32_t* entries) {
  using namespace lh5;
  // No bits per code: a literal comes two at a time.
  const std::uint32_t entry =
      symbol < kLiteralCount ? PairEntry(symbol, symbol, 0, 0) : LiteralEntry(symbol, 0);
  for (unsigned i = 0; i < 1u << kLiteralEntryBits; ++i) entries[i] = entry;
}

void FillDistanceEntries(unsigned distance_class, std::uint32_t* entries, CanonicalOrder& order) {
  // The one class, as a code of no bits.
  order.symbols[0] = static_cast<std::uint16_t>(distance_class);
  order.first.fill(1);
  order.first[0] = 0;
  for (unsigned i = 0; i < 1u << lh5::kDistanceEntryBits; ++i)
    entries[i] = lh5::DistanceEntry(distance_class, 0);
}

bool BuildDistanceEntries(const std::uint8_t* len, std::uint32_t* entries, CanonicalOrder& order) {
  using namespace lh5;
  return SortByLength(kDistanceClasses, len, order) &&
         FillEntries(
             order, kDistanceEntryBits, kDistanceEntries, entries,
             [](unsigned symbol, unsigned length, std::uint32_t* at, unsigned run) {
               Fill(at, run, DistanceEntry(symbol, length));
             },
             DistanceEntry, DistanceSubEntry);
}

}  // namespace tolvex
