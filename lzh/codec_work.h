// The codec's working memory and shared counters: one record, allocated (and
// zero-filled) on first use and kept for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lzh/bit_reader.h"
#include "lzh/codec.h"
#include "lzh/decode_entry.h"
#include "lzh/decode_table.h"
#include "lzh/huffman_code.h"
#include "lzh/lh5_format.h"
#include "lzh/match_chains.h"

namespace tolvex {

// Counters of the data being coded, as the header reader and writer see them.
struct CodecCounters {
  std::uint32_t packed_count = 0;    // encoder: written so far; decoder: left to read
  std::uint32_t unpacked_count = 0;  // encoder: read so far; decoder: left to produce
  std::uint16_t running_crc = 0;
};

// Packed bytes on their way to the output.
inline constexpr std::size_t kPackedBufferSize = 32768;

struct BitWriter {
  std::uint64_t holder = 0;  // pending bits, low end (bits above them are stale)
  unsigned pending = 0;      // number of pending bits (below 32 between calls)
};

struct BlockEncoder {
  std::unique_ptr<std::uint8_t[]> buffer;  // groups of a flag byte and up to 8 codes
  unsigned buffer_size = 0;
  unsigned fill = 0;        // bytes in the buffer
  unsigned group_flag = 0;  // index of the open group's flag byte
  unsigned group_mask = 0;  // flag bit of the next code; 0 when no group is open

  std::array<std::uint16_t, lh5::kTreeNodes> code_freq{};
  std::array<std::uint16_t, 2 * lh5::kDistanceClasses - 1> distance_freq{};
  std::array<std::uint16_t, 2 * lh5::kLengthCodeSymbols - 1> length_code_freq{};
  std::array<std::uint8_t, lh5::kCodeSymbols> code_len{};
  std::array<std::uint16_t, lh5::kCodeSymbols> code_bits{};
  // Shared by the length-code and the distance codes.
  std::array<std::uint8_t, lh5::kSmallSymbols> small_len{};
  std::array<std::uint16_t, lh5::kSmallSymbols> small_bits{};
  HuffmanTree tree;
};

struct EncoderIo {
  std::span<const std::uint8_t> input;          // the data not yet taken by the encoder
  std::vector<std::uint8_t>* output = nullptr;  // the packed bytes are appended here
  bool progress = false;
  std::array<std::uint8_t, kPackedBufferSize> packed{};
  std::size_t packed_fill = 0;
};

// The decoder's output: the window's worth of history, then room for
// chunks, so that a match never wraps; the history moves down when the room
// runs out. The fast loop's last step may run on past a chunk's end by a
// whole match and the word copies' overshoot: the slack takes both.
inline constexpr unsigned kDecodeHistory = lh5::kWindowSize;
inline constexpr unsigned kDecodeRoom = 8 * lh5::kWindowSize;
inline constexpr unsigned kDecodeSlack = lh5::kMaxMatch + 64;

struct DecoderState {
  BitReader bits;
  std::array<std::uint8_t, lh5::kCodeSymbols> code_len{};
  std::array<std::uint8_t, lh5::kSmallSymbols> small_len{};  // length codes, then distances
  // The length code, read through while the block header is.
  std::array<std::uint16_t, 1u << lh5::kSmallTableBits> small_table{};
  std::array<std::uint8_t, 1u << lh5::kSmallTableBits> small_table_len{};
  HuffmanTree tree;  // the length code's overflow tree
  // The literal/length entries, then the distance entries (from
  // lh5::kLiteralEntries on): one block, which the decoder's loop reaches
  // from one register.
  std::array<std::uint32_t, lh5::kLiteralEntries + lh5::kDistanceEntries> entries{};
  CanonicalOrder literal_order;  // the block's codes, for building its tables
  CanonicalOrder distance_order;
  std::uint16_t block_left = 0;  // codes left in the block; 0: a block header comes next
  unsigned copy_left = 0;        // bytes of a match still to copy
  unsigned copy_offset = 0;      // how far behind the output the copy reads
  unsigned chunk = 0;            // where in out the last chunk begins
  unsigned chunk_end = 0;        // and ends: the next one begins there
  unsigned ahead_end = 0;        // end of the bytes decoded so far (from chunk_end on: ahead)
  std::array<std::uint8_t, kDecodeHistory + kDecodeRoom + kDecodeSlack> out{};
};

struct CodecWork {
  CodecCounters counters;
  MatchFinder matches;
  BlockEncoder block;
  BitWriter bits;
  EncoderIo io;
  DecoderState decoder;
};

// The run's codec memory, made on the first call ("Out of memory." when it
// cannot be had).
CodecWork& AcquireWork(CodecState& codec);

}  // namespace tolvex
