#include "lzh/lh5_decoder.h"

#include <algorithm>
#include <cstring>

#include "lzh/lh5_block_header.h"

namespace tolvex {
namespace {

using namespace lh5;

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

void StartDecoder(CodecWork& work, std::span<const std::uint8_t> packed) {
  DecoderState& d = work.decoder;
  d.bits.Start(packed);
  d.block_left = 0;
  d.copy_left = 0;
  d.copy_from = 0;
  // A match may reach back before the module's first byte: it finds blanks,
  // as the independent readers have it, never what an earlier module left.
  work.window.fill(' ');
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
