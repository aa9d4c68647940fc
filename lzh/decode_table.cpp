/*
 * Turns code lengths into a direct lookup table, with a binary tree for codes longer than the
 * index. Lengths are counted and checked for completeness, canonical codes are assigned in symbol
 * order, and each code then fills its table range or grows a path in the tree.
 */
#include "lzh/decode_table.h"

#include <array>

namespace tolvex {

bool BuildDecodeTable(unsigned alphabet_size, const std::uint8_t* len, unsigned table_bits,
                      std::uint16_t* table, std::uint8_t* table_len, HuffmanTree& tree) {
  constexpr unsigned kMax = lh5::kMaxCodeLength;
  std::array<std::uint32_t, kMax + 1> count{};
  for (unsigned i = 0; i < alphabet_size; ++i) {
    // Checked first, since the length indexes count.
    if (len[i] > kMax) return false;
    ++count[len[i]];
  }
  std::uint32_t kraft = 0;
  for (unsigned length = 1; length <= kMax; ++length) kraft += count[length] << (kMax - length);
  // Lengths 1, 2, 2 give 32768 + 16384 + 16384 = 65536 and pass; all-zero lengths sum to 0 and
  // fail.
  if (kraft != (1u << kMax)) return false;  // incomplete or over-full

  // First code of each length: lengths 1, 2, 2 yield the codes 0, 10 and 11.
  std::array<std::uint32_t, kMax + 2> next_code{};
  for (unsigned length = 1; length <= kMax; ++length)
    next_code[length + 1] = (next_code[length] + count[length]) << 1;

  const unsigned table_size = 1u << table_bits;
  for (unsigned i = 0; i < table_size; ++i) table[i] = 0;  // 0: no node yet
  unsigned next_node = alphabet_size;
  for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
    const unsigned length = len[symbol];
    if (length == 0) continue;
    const std::uint32_t code = next_code[length]++;
    if (length <= table_bits) {
      // A short code owns every index it prefixes: with 8 table bits, code 10 fills entries 128 to
      // 191.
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
      // The slot now points at the branch for this bit; after the last bit it receives the symbol.
      slot = ((code >> bit) & 1) ? &tree.one[*slot] : &tree.zero[*slot];
    }
    *slot = static_cast<std::uint16_t>(symbol);
  }
  return true;
}

}  // namespace tolvex
