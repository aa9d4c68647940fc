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

constexpr std::uint32_t kUnset = 0xFFFFFFFF;  // no valid entry has all bits set

// Canonical codes of len into a primary table of 2^primary_bits entries and
// sub-tables of 16 - primary_bits index bits for the longer codes; each entry
// of a code is make(symbol, length), a pointer is sub(first entry).
template <typename Make, typename Sub>
bool BuildEntries(unsigned alphabet_size, const std::uint8_t* len, unsigned primary_bits,
                  unsigned capacity, std::uint32_t* entries, Make make, Sub sub,
                  bool is_sub(std::uint32_t)) {
  CodeStarts next_code;
  if (!FirstCodes(alphabet_size, len, next_code)) return false;

  const unsigned primary = 1u << primary_bits;
  const unsigned sub_bits = kMax - primary_bits;
  for (unsigned i = 0; i < primary; ++i) entries[i] = kUnset;
  unsigned next_sub = primary;
  for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
    const unsigned length = len[symbol];
    if (length == 0) continue;
    const std::uint32_t code = next_code[length]++;
    const std::uint32_t entry = make(symbol, length);
    if (length <= primary_bits) {
      const unsigned first = code << (primary_bits - length);
      const unsigned last = (code + 1) << (primary_bits - length);
      for (unsigned i = first; i < last; ++i) entries[i] = entry;
      continue;
    }
    std::uint32_t& head = entries[code >> (length - primary_bits)];
    if (!is_sub(head)) {
      if (next_sub + (1u << sub_bits) > capacity) return false;
      head = sub(next_sub);
      next_sub += 1u << sub_bits;
    }
    const unsigned start = head >> 16;
    const unsigned rest = code & ((1u << (length - primary_bits)) - 1);
    const unsigned first = rest << (kMax - length);
    const unsigned last = (rest + 1) << (kMax - length);
    for (unsigned i = first; i < last; ++i) entries[start + i] = entry;
  }
  return true;
}

// The first literal of an entry and its code length, when it starts with one.
bool FirstLiteral(std::uint32_t e, unsigned& literal, unsigned& length) {
  const std::uint32_t kind = lh5::EntryKind(e);
  if (kind == lh5::kKindLiteral) {
    length = lh5::EntryLength(e);
  } else if (kind == lh5::kKindPair) {
    length = lh5::PairFirstLength(e);
  } else {
    return false;
  }
  literal = (e >> 16) & 0xFF;
  return true;
}

void PairLiterals(std::uint32_t* entries) {
  using namespace lh5;
  // A literal whose code leaves room in the index for a whole second literal
  // code takes both in one step. Entries already paired still start with
  // their first literal, so the pass may read them.
  constexpr unsigned kPrimary = 1u << kLiteralEntryBits;
  for (unsigned i = 0; i < kPrimary; ++i) {
    unsigned first = 0;
    unsigned first_length = 0;
    if (EntryKind(entries[i]) != kKindLiteral || !FirstLiteral(entries[i], first, first_length))
      continue;
    const unsigned next = (i << first_length) & (kPrimary - 1);
    unsigned second = 0;
    unsigned second_length = 0;
    if (!FirstLiteral(entries[next], second, second_length)) continue;
    if (first_length + second_length > kLiteralEntryBits) continue;
    entries[i] = PairEntry(first, second, first_length, first_length + second_length);
  }
}

}  // namespace

bool BuildLiteralEntries(const std::uint8_t* len, std::uint32_t* entries) {
  using namespace lh5;
  const bool built = BuildEntries(
      kCodeSymbols, len, kLiteralEntryBits, kLiteralEntries, entries, LiteralEntry, SubTableEntry,
      [](std::uint32_t e) { return e != kUnset && EntryKind(e) == kKindSub; });
  if (built) PairLiterals(entries);
  return built;
}

void FillLiteralEntries(unsigned symbol, std::uint32_t* entries) {
  for (unsigned i = 0; i < 1u << lh5::kLiteralEntryBits; ++i)
    entries[i] = lh5::LiteralEntry(symbol, 0);
  PairLiterals(entries);
}

void FillDistanceEntries(unsigned distance_class, std::uint32_t* entries) {
  for (unsigned i = 0; i < 1u << lh5::kDistanceEntryBits; ++i)
    entries[i] = lh5::DistanceEntry(distance_class, 0);
}

bool BuildDistanceEntries(const std::uint8_t* len, std::uint32_t* entries) {
  using namespace lh5;
  return BuildEntries(kDistanceClasses, len, kDistanceEntryBits, kDistanceEntries, entries,
                      DistanceEntry, DistanceSubEntry,
                      [](std::uint32_t e) { return e != kUnset && (e & kDistanceSubFlag) != 0; });
}

}  // namespace tolvex
