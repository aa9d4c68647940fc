#include "lzh/lh5_decoder.h"

#include "lzh/decode_table.h"

namespace tolvex {
namespace {

using namespace lh5;

// A symbol of a small alphabet (length codes or distance classes).
unsigned DecodeSmall(DecoderState& d, unsigned alphabet_size) {
  const std::uint32_t peek = d.bits.Peek16();
  unsigned j = d.small_table[peek >> (16 - kSmallTableBits)];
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
    for (auto& entry : d.small_table) entry = static_cast<std::uint16_t>(only);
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
                          d.tree);
}

bool ReadCodeLengths(DecoderState& d) {
  const unsigned n = d.bits.Read(kCodeCountBits);
  if (n == 0) {
    const unsigned only = d.bits.Read(kCodeCountBits);
    if (only >= kCodeSymbols) return false;
    d.code_len.fill(0);
    d.code_table.fill(static_cast<std::uint16_t>(only));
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
                          d.tree);
}

bool ReadBlockHeader(DecoderState& d) {
  d.block_left = static_cast<std::uint16_t>(d.bits.Read(kBlockCountBits));
  return ReadSmallLengths(d, kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeSpecial) &&
         ReadCodeLengths(d) && ReadSmallLengths(d, kDistanceClasses, kDistanceCountBits, -1);
}

unsigned DecodeSymbol(DecoderState& d) {
  const std::uint32_t peek = d.bits.Peek16();
  unsigned j = d.code_table[peek >> (16 - kCodeTableBits)];
  for (std::uint32_t mask = 1u << (15 - kCodeTableBits); j >= kCodeSymbols; mask >>= 1)
    j = (peek & mask) ? d.tree.one[j] : d.tree.zero[j];
  d.bits.Skip(d.code_len[j]);
  return j;
}

unsigned DecodeDistance(DecoderState& d) {
  const unsigned k = DecodeSmall(d, kDistanceClasses);
  return k <= 1 ? k : (1u << (k - 1)) + d.bits.Read(k - 1);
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
  while (d.copy_left > 0 && r < n) {
    out[r++] = out[d.copy_from];
    d.copy_from = (d.copy_from + 1) & kMask;
    --d.copy_left;
  }
  while (r < n) {
    if (d.block_left == 0 && !ReadBlockHeader(d)) return DecodeStatus::kBadTable;
    --d.block_left;
    const unsigned c = DecodeSymbol(d);
    if (c < kLiteralCount) {
      out[r++] = static_cast<std::uint8_t>(c);
      continue;
    }
    unsigned length = c - kLengthSymbolBias;
    unsigned from = (r - DecodeDistance(d) - 1) & kMask;
    const unsigned room = n - r;
    const unsigned now = length < room ? length : room;
    if (from + now <= r || from >= r + now) {
      // Source and destination lie apart within the window.
      if (from + now <= kWindowSize) {
        for (unsigned k = 0; k < now; ++k) out[r + k] = out[from + k];
        r += now;
        from = (from + now) & kMask;
        length -= now;
      }
    }
    while (length > 0 && r < n) {
      out[r++] = out[from];
      from = (from + 1) & kMask;
      --length;
    }
    d.copy_left = static_cast<int>(length);
    d.copy_from = from;
  }
  return d.bits.Truncated() ? DecodeStatus::kTruncated : DecodeStatus::kOk;
}

}  // namespace tolvex
