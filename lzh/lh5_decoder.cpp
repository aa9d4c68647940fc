#include "lzh/lh5_decoder.h"

#include <algorithm>
#include <cstring>

#include "lzh/decode_table.h"

namespace tolvex {
namespace {

using namespace lh5;

// A symbol of a small alphabet (length codes or distance classes).
unsigned DecodeSmall(DecoderState& d, unsigned alphabet_size) {
  const std::uint32_t peek = d.bits.Peek16();
  const unsigned index = peek >> (16 - kSmallTableBits);
  unsigned j = d.small_table[index];
  if (j < alphabet_size) {
    d.bits.Skip(d.small_table_len[index]);
    return j;
  }
  for (std::uint32_t mask = 1u << (15 - kSmallTableBits); j >= alphabet_size; mask >>= 1)
    j = (peek & mask) ? d.tree.one[j] : d.tree.zero[j];
  d.bits.Skip(d.small_len[j]);
  return j;
}

// Lengths of the length code (19 entries, 5-bit count, zero run after the
// third) or of the distance code (14 entries, 4-bit count, no zero run).
bool ReadSmallLengths(DecoderState& d, unsigned entries, unsigned count_bits, int special) {
  const unsigned n = d.bits.Read(count_bits);
  if (n == 0) {
    // One symbol, decoded by lookup alone.
    const unsigned only = d.bits.Read(count_bits);
    if (only >= entries) return false;
    for (unsigned i = 0; i < entries; ++i) d.small_len[i] = 0;
    d.small_table.fill(static_cast<std::uint16_t>(only));
    d.small_table_len.fill(0);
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
  return BuildDecodeTable(entries, d.small_len.data(), kSmallTableBits, d.small_table.data(),
                          d.small_table_len.data(), d.tree);
}

bool ReadCodeLengths(DecoderState& d) {
  const unsigned n = d.bits.Read(kCodeCountBits);
  if (n == 0) {
    const unsigned only = d.bits.Read(kCodeCountBits);
    if (only >= kCodeSymbols) return false;
    d.code_len.fill(0);
    d.code_table.fill(static_cast<std::uint16_t>(only));
    d.code_table_len.fill(0);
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
  return BuildDecodeTable(kCodeSymbols, d.code_len.data(), kCodeTableBits, d.code_table.data(),
                          d.code_table_len.data(), d.tree);
}

bool ReadBlockHeader(DecoderState& d) {
  d.block_left = static_cast<std::uint16_t>(d.bits.Read(kBlockCountBits));
  return ReadSmallLengths(d, kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeSpecial) &&
         ReadCodeLengths(d) && ReadSmallLengths(d, kDistanceClasses, kDistanceCountBits, -1);
}

// Copies m bytes of a match to out + r from the window at from, which wraps
// at the window's end, as a byte-by-byte copy would: a source behind r that
// runs into the bytes being written repeats them. Block copies, so that a
// long match costs a few calls instead of a loop step per byte.
void CopyMatch(std::uint8_t* out, unsigned r, unsigned from, unsigned m) {
  while (m > 0) {
    if (from >= r) {
      // Ahead of the destination (the window's earlier pass): each byte is
      // read before the copy reaches it.
      const unsigned chunk = std::min(m, kWindowSize - from);
      std::memmove(out + r, out + from, chunk);
      r += chunk;
      m -= chunk;
      from = (from + chunk) & (kWindowSize - 1);
    } else {
      // Behind it: from..r repeats. The source stays where it is, so each
      // copy doubles the stretch that the next one can take at once.
      const unsigned chunk = std::min(m, r - from);
      std::memcpy(out + r, out + from, chunk);
      r += chunk;
      m -= chunk;
    }
  }
}

}  // namespace

const char* DecodeStatusMessage(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kBadTable:
      return "Bad table";
    case DecodeStatus::kTruncated:
    case DecodeStatus::kShortData:
      return "Can't read";
    case DecodeStatus::kWriteFailed:
      return "Unable to write";
    case DecodeStatus::kUnknownMethod:
      return "Unknown method";
    case DecodeStatus::kOk:
      break;
  }
  return "";
}

void StartDecoder(CodecWork& work, std::FILE* archive, std::uint32_t packed_size) {
  DecoderState& d = work.decoder;
  d.bits.Start(archive, packed_size);
  d.block_left = 0;
  d.copy_left = 0;
  d.copy_from = 0;
}

DecodeStatus DecodeChunk(CodecWork& work, unsigned n) {
  DecoderState& d = work.decoder;
  std::uint8_t* const out = work.window.data();
  constexpr unsigned kMask = kWindowSize - 1;
  unsigned r = 0;
  unsigned from = d.copy_from;
  unsigned length = static_cast<unsigned>(d.copy_left);

  // The bit window lives in locals here: stores into the output bytes could
  // otherwise alias it and force a reload after every byte.
  BitReader& reader = d.bits;
  std::uint64_t window = reader.window;
  unsigned count = reader.count;
  auto save = [&] {
    reader.window = window;
    reader.count = count;
  };
  auto load = [&] {
    window = reader.window;
    count = reader.count;
  };
  auto peek16 = [&]() -> std::uint32_t {
    if (count < 16) {
      save();
      reader.Refill();
      load();
    }
    return static_cast<std::uint32_t>(window >> 48);
  };
  auto skip = [&](unsigned bits) {
    window <<= bits;
    count -= bits;
  };

  // A match may run on from one chunk into the next: its rest comes first.
  auto copy = [&] {
    const unsigned m = std::min(length, n - r);
    CopyMatch(out, r, from, m);
    r += m;
    from = (from + m) & kMask;
    length -= m;
  };
  if (length > 0) copy();
  while (r < n) {
    if (d.block_left == 0) {
      save();
      const bool ok = ReadBlockHeader(d);
      load();
      if (!ok) return DecodeStatus::kBadTable;
    }
    --d.block_left;
    std::uint32_t peek = peek16();
    const unsigned index = peek >> (16 - kCodeTableBits);
    unsigned c = d.code_table[index];
    if (c < kCodeSymbols) {
      skip(d.code_table_len[index]);
    } else {
      for (std::uint32_t mask = 1u << (15 - kCodeTableBits); c >= kCodeSymbols; mask >>= 1)
        c = (peek & mask) ? d.tree.one[c] : d.tree.zero[c];
      skip(d.code_len[c]);
    }
    if (c < kLiteralCount) {
      out[r++] = static_cast<std::uint8_t>(c);
      continue;
    }
    length = c - kLengthSymbolBias;
    peek = peek16();
    const unsigned small_index = peek >> (16 - kSmallTableBits);
    unsigned k = d.small_table[small_index];
    if (k < kDistanceClasses) {
      skip(d.small_table_len[small_index]);
    } else {
      for (std::uint32_t mask = 1u << (15 - kSmallTableBits); k >= kDistanceClasses; mask >>= 1)
        k = (peek & mask) ? d.tree.one[k] : d.tree.zero[k];
      skip(d.small_len[k]);
    }
    unsigned distance = k;
    if (k > 1) {
      distance = (1u << (k - 1)) + (peek16() >> (17 - k));
      skip(k - 1);
    }
    from = (r - distance - 1) & kMask;
    copy();
  }
  save();
  d.copy_left = static_cast<int>(length);
  d.copy_from = from;
  return reader.Truncated() ? DecodeStatus::kTruncated : DecodeStatus::kOk;
}

}  // namespace tolvex
