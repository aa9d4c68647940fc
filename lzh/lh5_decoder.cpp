#include "lzh/lh5_decoder.h"

#include <algorithm>
#include <cstring>

#include "lzh/lh5_block_header.h"

namespace tolvex {
namespace {

using namespace lh5;

// Bits one fast step may take: a 16-bit literal/length code, a 16-bit
// distance code and its 12 extra bits (a joined entry, both codes in 12 bits,
// takes fewer). A refill leaves at least 56.
static_assert(kMaxCodeLength + kMaxCodeLength + (kWindowBits - 1) <= 56);
// The last fast step begins before the chunk's end and writes a match and a
// word copy's overshoot at most.
static_assert(kDecodeSlack >= kMaxMatch + 15);

std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

inline void Copy16(std::uint8_t* out, const std::uint8_t* from) {
  std::uint8_t bytes[16];
  std::memcpy(bytes, from, 16);
  std::memcpy(out, bytes, 16);
}

// Copies m bytes from offset bytes behind out, as a byte-by-byte copy would:
// a source that runs into the bytes being written repeats them. Writes
// nothing past out + m.
void CopyExact(std::uint8_t* out, unsigned offset, unsigned m) {
  const std::uint8_t* from = out - offset;
  while (m > 0) {
    // from..out repeats; the source stays, so each copy doubles the stretch
    // that the next one can take at once.
    const unsigned chunk = std::min<unsigned>(m, static_cast<unsigned>(out - from));
    std::memcpy(out, from, chunk);
    out += chunk;
    m -= chunk;
  }
}

// The same for the fast loop, which may write up to 15 bytes past out + m.
inline void CopyFast(std::uint8_t* out, unsigned offset, unsigned m) {
  const std::uint8_t* from = out - offset;
  std::uint8_t* const stop = out + m;
  if (offset >= 16) {
    // Each 16 bytes read lie wholly behind the bytes being written; most
    // matches take one or two such copies.
    Copy16(out, from);
    if (m > 16) {
      Copy16(out + 16, from + 16);
      for (out += 32, from += 32; out < stop; out += 16, from += 16) Copy16(out, from);
    }
  } else if (offset >= 8) {
    do {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      std::memcpy(out, &word, 8);
      from += 8;
      out += 8;
    } while (out < stop);
  } else if (offset == 1) {
    const std::uint64_t word = 0x0101010101010101ull * out[-1];
    do {
      std::memcpy(out, &word, 8);
      std::memcpy(out + 8, &word, 8);
      out += 16;
    } while (out < stop);
  } else {
    do *out++ = *from++;
    while (out < stop);
  }
}

// The fast loop's state: the bit window, the input and output positions and
// the codes left in the block.
struct FastRun {
  std::uint64_t window;
  unsigned count;
  const std::uint8_t* next;
  std::uint8_t* out;
  unsigned block_left;
};

// The fast loop: while the input has a whole word for the refill and the
// block two codes, no step needs a bound of its own; the output's slack
// takes a last step that runs on past the chunk's end (end), and the bytes
// it decoded ahead begin the next chunk. Each step starts with at least 56
// bits in the window and its entry looked up: the look-up of the next step
// comes before the refill, which does not change the bits it reads. The
// refill before the first step may take 7 bytes, and that step's own refill
// reads 8 more before the loop's test: 15 bytes are needed. A function of
// its own, so that its values compete with no others for registers.
[[gnu::noinline]] void RunFast(FastRun& run, const std::uint8_t* const end,
                               const std::uint8_t* const in_end,
                               const std::uint32_t* const literals) {
  const std::uint32_t* const distances = literals + kLiteralEntries;
  std::uint64_t window = run.window;
  unsigned count = run.count;
  const std::uint8_t* next = run.next;
  std::uint8_t* out = run.out;
  unsigned block_left = run.block_left;
  const std::uint8_t* const in_limit = in_end - 8;
  auto refill = [&] {
    window |= LoadBigEndian64(next) >> count;
    next += (63 - count) >> 3;
    count = (count & 7) | 56;
  };
  refill();
  std::uint32_t e = literals[window >> (64 - kLiteralEntryBits)];
  // Spare room for the plain step's copy when the step is a literal.
  alignas(16) std::uint8_t spare[16] = {};
  // Each step refills once more: the bounds hold again before it.
  while (out < end && next <= in_limit && block_left >= 2) {
    if (__builtin_expect((e & kCarefulStep) == 0, 1)) {
      // A literal, a pair or a short joined match, with no branch on which:
      // the literal bytes are stored, then the match's copy goes over them
      // (a literal's copy goes to the spare room), and the step moves on by
      // what it made.
      const std::uint64_t before = window;
      const std::uint32_t step = e;
      const unsigned length_bits = EntryLength(step);
      window <<= length_bits;
      count -= length_bits;
      e = literals[window >> (64 - kLiteralEntryBits)];
      refill();
      const auto bytes = static_cast<std::uint16_t>(step >> 16);
      std::memcpy(out, &bytes, 2);
      // All ones for a match (kind 2; kind 3 is careful), else 0: the
      // selects are masks, which the compiler cannot turn into a branch.
      const std::uintptr_t match = 0 - static_cast<std::uintptr_t>((step >> 7) & 1);
      const auto at = reinterpret_cast<std::uintptr_t>(out);
      const auto room = reinterpret_cast<std::uintptr_t>(spare);
      const std::uintptr_t from = ((at - JoinedOffset(step, before)) & match) | (room & ~match);
      const std::uintptr_t to = (at & match) | (room & ~match);
      Copy16(reinterpret_cast<std::uint8_t*>(to), reinterpret_cast<const std::uint8_t*>(from));
      const std::uintptr_t made = (MatchLength(step) & match) | ((1 + ((step >> 6) & 1)) & ~match);
      out += made;
      block_left -= 1 + ((step >> 6) & 1);  // a pair's two codes
      continue;
    }
    if (__builtin_expect(EntryKind(e) == kKindSub, 0))
      e = literals[(e >> 16) + ((window >> (64 - kMaxCodeLength)) & ((1u << kLiteralSubBits) - 1))];
    const unsigned length_bits = EntryLength(e);
    const std::uint64_t before = window;
    window <<= length_bits;
    count -= length_bits;
    const std::uint32_t kind = EntryKind(e);
    if (kind <= kKindPair) {
      // One literal or two: both bytes are stored, the second of a
      // single one is overwritten by the next step.
      const auto bytes = static_cast<std::uint16_t>(e >> 16);
      e = literals[window >> (64 - kLiteralEntryBits)];
      refill();
      std::memcpy(out, &bytes, 2);
      out += 1 + kind;
      block_left -= 1 + kind;
    } else if (e & kJoinedDistance) {
      // The distance came with the match: the next look-up waits on
      // nothing more.
      const unsigned length = MatchLength(e);
      const unsigned offset = JoinedOffset(e, before);
      e = literals[window >> (64 - kLiteralEntryBits)];
      refill();
      CopyFast(out, offset, length);
      out += length;
      --block_left;
    } else {
      const unsigned length = MatchLength(e);
      std::uint32_t de = distances[window >> (64 - kDistanceEntryBits)];
      if (de & kDistanceSubFlag)
        de = distances[(de >> 16) +
                       ((window >> (64 - kMaxCodeLength)) & ((1u << kDistanceSubBits) - 1))];
      const unsigned code_bits = EntryLength(de);
      window <<= code_bits;
      count -= code_bits;
      const unsigned extra = DistanceExtraBits(de);
      // (window >> 1) >> 63 is 0: no extra bits add nothing.
      const unsigned distance = (de >> 16) + static_cast<unsigned>((window >> 1) >> (63 - extra));
      window <<= extra;
      count -= extra;
      // 12 bits are left at least: enough for the primary look-up.
      e = literals[window >> (64 - kLiteralEntryBits)];
      refill();
      CopyFast(out, distance + 1, length);
      out += length;
      --block_left;
    }
  }
  run.window = window;
  run.count = count;
  run.next = next;
  run.out = out;
  run.block_left = block_left;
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

namespace {

void Restart(DecoderState& d) {
  d.block_left = 0;
  d.copy_left = 0;
  d.copy_offset = 0;
  // A match may reach back before the module's first byte: it finds blanks,
  // as the independent readers have it, never what an earlier module left.
  std::memset(d.out.data(), ' ', kDecodeHistory);
  d.chunk = d.chunk_end = d.ahead_end = kDecodeHistory;
}

}  // namespace

void StartDecoder(CodecWork& work, std::span<const std::uint8_t> packed) {
  DecoderState& d = work.decoder;
  d.bits.Start(packed);
  Restart(d);
}

const std::uint8_t* DecodedChunk(const CodecWork& work) {
  return work.decoder.out.data() + work.decoder.chunk;
}

DecodeStatus DecodeChunk(CodecWork& work, unsigned n) {
  DecoderState& d = work.decoder;
  // The chunk goes after the last one; when the room is used up, the last
  // window's worth of output moves down to be the history again, with the
  // bytes the last call decoded ahead.
  unsigned at = d.chunk_end;
  const unsigned ahead = d.ahead_end - at;
  if (at + n > kDecodeHistory + kDecodeRoom) {
    std::memmove(d.out.data(), d.out.data() + at - kDecodeHistory, kDecodeHistory + ahead);
    at = kDecodeHistory;
  }
  d.chunk = at;
  d.chunk_end = at + n;
  if (ahead >= n) {
    d.ahead_end = at + ahead;
    return DecodeStatus::kOk;
  }
  std::uint8_t* out = d.out.data() + at + ahead;
  std::uint8_t* const end = d.out.data() + at + n;

  // The bit window and the block count live in locals here: stores into the
  // output bytes could otherwise alias them and force a reload per byte.
  BitReader& reader = d.bits;
  std::uint64_t window = reader.window;
  unsigned count = reader.count;
  const std::uint8_t* next = reader.next;
  const std::uint8_t* in_end = reader.end;
  unsigned block_left = d.block_left;
  auto save = [&] {
    reader.window = window;
    reader.count = count;
    reader.next = next;
    d.block_left = static_cast<std::uint16_t>(block_left);
  };
  auto load = [&] {
    window = reader.window;
    count = reader.count;
    next = reader.next;
    in_end = reader.end;
    block_left = d.block_left;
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
  const std::uint32_t* const literals = d.entries.data();
  const std::uint32_t* const distances = literals + kLiteralEntries;

  // A match may run on from one chunk into the next: its rest comes first.
  if (d.copy_left > 0) {
    const unsigned m = std::min(d.copy_left, n);
    CopyExact(out, d.copy_offset, m);
    out += m;
    d.copy_left -= m;
  }
  while (out < end) {
    if (in_end - next >= 15 && block_left >= 2) {
      FastRun run{window, count, next, out, block_left};
      RunFast(run, end, in_end, literals);
      window = run.window;
      count = run.count;
      next = run.next;
      out = run.out;
      block_left = run.block_left;
    }
    if (out >= end) break;

    // One step with every bound checked: near the end of the chunk, of the
    // input bytes at hand, or of a block.
    if (block_left == 0) {
      save();
      const bool ok = ReadBlockHeader(d);
      load();
      if (!ok) return DecodeStatus::kBadTable;
    }
    block_left = (block_left - 1) & 0xFFFF;  // a count of 0 means 65536 codes
    std::uint32_t peek = peek16();
    std::uint32_t e = literals[peek >> (16 - kLiteralEntryBits)];
    if (EntryKind(e) == kKindSub) e = literals[(e >> 16) + (peek & ((1u << kLiteralSubBits) - 1))];
    const std::uint32_t kind = EntryKind(e);
    if (kind == kKindLiteral || kind == kKindPair) {
      skip(kind == kKindPair ? PairFirstLength(e) : EntryLength(e));
      *out++ = static_cast<std::uint8_t>(e >> 16);
      continue;
    }
    // A joined distance is read again from its own table here.
    skip((e & kJoinedDistance) ? JoinedCodeLength(e) : EntryLength(e));
    const unsigned length = MatchLength(e);
    peek = peek16();
    std::uint32_t de = distances[peek >> (16 - kDistanceEntryBits)];
    if (de & kDistanceSubFlag) de = distances[(de >> 16) + (peek & ((1u << kDistanceSubBits) - 1))];
    skip(EntryLength(de));
    unsigned distance = de >> 16;
    if (const unsigned extra = DistanceExtraBits(de); extra > 0) {
      distance += peek16() >> (16 - extra);
      skip(extra);
    }
    const unsigned m = std::min(length, static_cast<unsigned>(end - out));
    CopyExact(out, distance + 1, m);
    out += m;
    d.copy_left = length - m;
    d.copy_offset = distance + 1;
  }
  save();
  d.ahead_end = static_cast<unsigned>(out - d.out.data());
  return reader.Truncated() ? DecodeStatus::kTruncated : DecodeStatus::kOk;
}

}  // namespace tolvex
