/*
 * Builds 2048-byte microcode blocks and offset-table modules byte by byte, little-endian whatever
 * the host, and reads them back. MakeUpdate yields one block with its checksum, which
 * OffsetTableModule can take as a slot and JoinUpdates as part of a package. TableOffsets and
 * WordSum32 decode with the local Get32, so they check bytes without calling any project code. No
 * state is kept between calls.
 */
#include "tests/support/microcode_builder.h"

#include <cstdio>
#include <stdexcept>

namespace tolvex::test {
namespace {

constexpr std::size_t kBlock = 2048;

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

}  // namespace

std::vector<std::uint8_t> OffsetTableModule(const std::vector<std::vector<std::uint8_t>>& slots) {
  // Four bytes for each slot and two for the closing word, which is left as the FFh fill. Two
  // slots make a 10-byte table with the entries 4000000Ah and 4000080Ah.
  const std::size_t table = 4 * slots.size() + 2;
  std::vector<std::uint8_t> module(table, 0xFF);
  // An offset has only the low 16 bits of its entry. Up to 32 slots fit; a 33rd would carry into
  // the high word, which TableOffsets then refuses.
  for (std::size_t i = 0; i < slots.size(); ++i)
    Put32(module, 4 * i, 0x40000000u | static_cast<std::uint32_t>(table + i * kBlock));
  for (const auto& slot : slots) {
    // The offsets above already assume 2048-byte steps, so a slot of another size would shift
    // those after it.
    if (slot.size() != kBlock) throw std::invalid_argument("OffsetTableModule: a slot of 2048");
    module.insert(module.end(), slot.begin(), slot.end());
  }
  return module;
}

std::vector<std::uint16_t> TableOffsets(const std::vector<std::uint8_t>& module) {
  std::vector<std::uint16_t> offsets;
  // Two bytes are enough to enter the loop because the closing word may be the last thing in the
  // module; an entry needs all four.
  for (std::size_t at = 0; at + 2 <= module.size(); at += 4) {
    if (module[at] == 0xFF && module[at + 1] == 0xFF) return offsets;
    if (at + 4 > module.size() || Get32(module, at) >> 16 != 0x4000)
      throw std::invalid_argument("TableOffsets: not an offset table");
    offsets.push_back(static_cast<std::uint16_t>(Get32(module, at)));
  }
  throw std::invalid_argument("TableOffsets: no closing word");
}

std::uint32_t WordSum32(const std::vector<std::uint8_t>& bytes, std::size_t from,
                        std::size_t count) {
  // The bound is in bytes but the loop reads whole words, so count has to be a multiple of 4. The
  // sum wraps modulo 2^32.
  if (from + count > bytes.size()) throw std::out_of_range("WordSum32 past the bytes");
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < from + count; i += 4) sum += Get32(bytes, i);
  return sum;
}

std::vector<std::uint8_t> MakeUpdate(const TestUpdate& update, bool bad_checksum) {
  std::vector<std::uint8_t> block(kBlock, 0);
  // Payload words from a small generator seeded by the fields, so that two
  // updates of different processors or revisions never share their bytes.
  std::uint32_t x = 0x9E3779B9u ^ update.cpuid ^ (update.revision << 8) ^ (update.flags << 20) ^
                    (std::uint32_t{update.seed} << 24);
  // Bytes 28 to 47 keep the zeros of the fill; the payload starts after them.
  for (std::size_t at = 48; at < kBlock; at += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    Put32(block, at, x);
  }
  Put32(block, 0, update.header_version);
  Put32(block, 4, update.revision);
  Put32(block, 8, update.date);
  Put32(block, 12, update.cpuid);
  Put32(block, 20, 1);  // loader revision
  Put32(block, 24, update.flags);
  // A checksum word of 0 would hide the update from the /D table, which
  // wants its six header words non-zero.
  while (WordSum32(block) == 0) block[100] ^= 1;
  // Set last, while the word itself still counts as 0. Other words summing to 5 give FFFFFFFBh, or
  // FFFFFFFCh with bad_checksum.
  Put32(block, 16, 0u - WordSum32(block) + (bad_checksum ? 1u : 0u));
  return block;
}

std::vector<std::uint8_t> JoinUpdates(const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> out;
  for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::string UpdateTextForm(const std::vector<std::uint8_t>& bytes) {
  std::string text = "/* synthesized test updates */\n";
  char word[16];
  // One to three bytes left over at the end are not printed.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::snprintf(word, sizeof word, "0x%08x", Get32(bytes, at));
    text += word;
    text += (at / 4) % 8 == 7 ? ",\n" : ", ";
  }
  return text;
}

}  // namespace tolvex::test
