#include "lzh/lh5_block_header.h"

#include "lzh/decode_entry.h"
#include "lzh/decode_table.h"

namespace tolvex {
namespace {

using namespace lh5;

// A symbol of a small alphabet (length codes or distance classes).
unsigned DecodeSmall(DecoderState& d, unsigned alphabet_size) {
  const std::uint32_t peek = d.bits.Peek16();
  // Peeking consumes nothing; the bits are skipped once the symbol, and so its length, is known.
  const unsigned index = peek >> (16 - kSmallTableBits);
  unsigned j = d.small_table[index];
  if (j < alphabet_size) {
    d.bits.Skip(d.small_table_len[index]);
    return j;
  }
  // Values from alphabet_size up are tree nodes. The mask starts at the first bit after the table
  // index and moves down one bit per branch.
  for (std::uint32_t mask = 1u << (15 - kSmallTableBits); j >= alphabet_size; mask >>= 1)
    j = (peek & mask) ? d.tree.one[j] : d.tree.zero[j];
  d.bits.Skip(d.small_len[j]);
  return j;
}

// Lengths of the length code (19 entries, 5-bit count, zero run after the
// third) or of the distance code (14 entries, 4-bit count, no zero run).
// A count of 0 sends the one symbol, decoded by lookup alone: gives it in
// only, or kLengths when the lengths follow.
constexpr unsigned kLengths = ~0u;

bool ReadSmallLengths(DecoderState& d, unsigned entries, unsigned count_bits, int special,
                      unsigned& only) {
  only = kLengths;
  const unsigned n = d.bits.Read(count_bits);
  if (n == 0) {
    only = d.bits.Read(count_bits);
    if (only >= entries) return false;
    for (unsigned i = 0; i < entries; ++i) d.small_len[i] = 0;
    return true;
  }
  if (n > entries) return false;
  unsigned i = 0;
  while (i < n) {
    const std::uint32_t peek = d.bits.Peek16();
    unsigned length = peek >> 13;
    if (length == 7) {
      for (std::uint32_t mask = 1u << 12; (peek & mask) != 0; mask >>= 1) {
        if (++length > kMaxCodeLength) return false;
      }
    }
    d.bits.Skip(length < 7 ? 3 : length - 3);
    d.small_len[i++] = static_cast<std::uint8_t>(length);
    if (static_cast<int>(i) == special) {
      unsigned zeros = d.bits.Read(2);
      if (i + zeros > entries) return false;
      while (zeros-- > 0) d.small_len[i++] = 0;
    }
  }
  while (i < entries) d.small_len[i++] = 0;
  return true;
}

bool ReadLengthCode(DecoderState& d) {
  unsigned only = 0;
  if (!ReadSmallLengths(d, kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeSpecial, only))
    return false;
  if (only != kLengths) {
    d.small_table.fill(static_cast<std::uint16_t>(only));
    d.small_table_len.fill(0);
    return true;
  }
  return BuildDecodeTable(kLengthCodeSymbols, d.small_len.data(), kSmallTableBits,
                          d.small_table.data(), d.small_table_len.data(), d.tree);
}

bool ReadDistanceCode(DecoderState& d) {
  unsigned only = 0;
  if (!ReadSmallLengths(d, kDistanceClasses, kDistanceCountBits, -1, only)) return false;
  if (only != kLengths) {
    FillDistanceEntries(only, d.entries.data() + kLiteralEntries, d.distance_order);
    return true;
  }
  return BuildDistanceEntries(d.small_len.data(), d.entries.data() + kLiteralEntries,
                              d.distance_order);
}

bool ReadCodeLengths(DecoderState& d) {
  const unsigned n = d.bits.Read(kCodeCountBits);
  if (n == 0) {
    const unsigned only = d.bits.Read(kCodeCountBits);
    if (only >= kCodeSymbols) return false;
    d.code_len.fill(0);
    FillLiteralEntries(only, d.entries.data());
    d.literal_order.first.fill(0);  // no codes: the entries stay as they are
    return true;
  }
  if (n > kCodeSymbols) return false;
  unsigned i = 0;
  while (i < n) {
    const unsigned c = DecodeSmall(d, kLengthCodeSymbols);
    if (c > 2) {
      d.code_len[i++] = static_cast<std::uint8_t>(c - 2);
      continue;
    }
    unsigned zeros = 1;
    if (c == 1)
      zeros = d.bits.Read(4) + 3;
    else if (c == 2)
      zeros = d.bits.Read(kCodeCountBits) + 20;
    if (i + zeros > kCodeSymbols) return false;  // a zero run past the table
    while (zeros-- > 0) d.code_len[i++] = 0;
  }
  while (i < kCodeSymbols) d.code_len[i++] = 0;
  // The entries wait for the distance code, which some of them take in.
  return OrderCode(kCodeSymbols, d.code_len.data(), d.literal_order);
}

}  // namespace

bool ReadBlockHeader(DecoderState& d) {
  d.block_left = static_cast<std::uint16_t>(d.bits.Read(kBlockCountBits));
  return ReadLengthCode(d) && ReadCodeLengths(d) && ReadDistanceCode(d) &&
         BuildLiteralEntries(d.literal_order, d.distance_order, d.entries.data());
}

}  // namespace tolvex
