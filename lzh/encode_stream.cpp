#include "lzh/encode_stream.h"

#include <cstring>

#include "base/console.h"
#include "lzh/bit_writer.h"
#include "lzh/block_encoder.h"
#include "lzh/crc16.h"
#include "lzh/match_chains.h"

namespace tolvex {
namespace {

using namespace lh5;

// Moves up to count bytes of the input to buffer, counting them and folding
// them into the data's CRC.
int TakeInput(CodecWork& work, std::uint8_t* buffer, std::size_t count) {
  std::span<const std::uint8_t>& input = work.io.input;
  const std::size_t n = count < input.size() ? count : input.size();
  if (n != 0) std::memcpy(buffer, input.data(), n);
  input = input.subspan(n);
  CodecCounters& c = work.counters;
  c.unpacked_count += static_cast<std::uint32_t>(n);
  c.running_crc = Crc16Update(c.running_crc, {buffer, n});
  return static_cast<int>(n);
}

// Moves on by one position; search: find its match (else only enter it).
void AdvancePosition(CodecWork& work, bool search) {
  MatchFinder& t = work.matches;
  --t.remaining;
  if (++t.pos == 2 * kWindowSize) {
    // Slide: the current half becomes history, the next half is read.
    std::memmove(&t.text[0], &t.text[kWindowSize], kWindowSize + kMaxMatch);
    t.remaining += TakeInput(work, &t.text[kWindowSize + kMaxMatch], kWindowSize);
    t.pos = kWindowSize;
    SlideMatches(t);
    if (work.io.progress) ConsoleWrite(ConsoleStream::kErr, ".");
  }
  if (search)
    FindMatch(t);
  else
    EnterPosition(t);
}

void CutMatchToInput(MatchFinder& t) {
  if (static_cast<int>(t.match_len) > t.remaining)
    t.match_len = static_cast<unsigned>(t.remaining < 0 ? 0 : t.remaining);
}

}  // namespace

void EncodeStream(CodecWork& work) {
  MatchFinder& t = work.matches;
  PrepareBlockBuffer(work.block);
  ResetMatches(t);
  ResetBlock(work.block);
  work.bits = BitWriter{};
  work.io.packed_fill = 0;

  t.remaining = TakeInput(work, &t.text[kWindowSize], kWindowSize + kMaxMatch);
  // Empty input: no block at all, which every reader takes as no data.
  if (t.remaining == 0) return;
  t.match_len = 0;
  t.pos = kWindowSize;
  FindMatch(t);
  CutMatchToInput(t);
  while (t.remaining > 0) {
    const unsigned last_len = t.match_len;
    const unsigned last_pos = t.match_pos;
    AdvancePosition(work, true);
    CutMatchToInput(t);
    // One step of lazy matching: a longer match at the next position wins.
    if (t.match_len > last_len || last_len < kMinMatch) {
      EmitCode(work, t.text[t.pos - 1], 0);
    } else {
      EmitCode(work, last_len + kLengthSymbolBias, (t.pos - last_pos - 2) & (kWindowSize - 1));
      // Inside the match positions are only entered; the one after it is
      // the next to code and is searched.
      for (unsigned k = last_len - 1; k > 0; --k) AdvancePosition(work, k == 1);
      CutMatchToInput(t);
    }
  }
  EmitBlock(work);
  WriteBits(work, 7, 0);  // completes a partial last byte with zeros
  FlushPackedBytes(work);
}

}  // namespace tolvex
