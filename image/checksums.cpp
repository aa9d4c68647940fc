// The final pass of a run that changed the image: the checksum byte pair,
// then the checksum word (in the checksum block or at its fixed place), then,
// with a block, the byte balance.
#include "image/checksums.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "image/byte_sums.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kPiece = 0x8000;
constexpr std::size_t kBlockEntriesAt = 2;
constexpr std::array<std::uint8_t, 4> kBlockEntry = {0x00, 0x00, 0xFE, 0xFF};
constexpr char kImdTag[] = "IMD$";

// The n bytes at `at`: in place when they lie inside the image, else read
// into piece (erased flash past the end).
std::span<const std::uint8_t> Stretch(const ImageBytes& image, std::uint64_t at, std::size_t n,
                                      std::vector<std::uint8_t>& piece) {
  const std::span<const std::uint8_t> view = ViewAt(image, at, n);
  if (view.size() == n) return view;
  piece.resize(n);
  ReadAt(image, at, piece);
  return piece;
}

std::uint32_t ByteSum(ImageBytes& image, std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t> piece;
  std::uint32_t sum = 0;
  for (std::uint64_t at = from; at < to; at += kPiece) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - at));
    sum += SumOfBytes(Stretch(image, at, n, piece));
  }
  return sum;
}

// 16-bit words in pairs from `from`; an odd last byte does not count.
std::uint16_t WordSum(ImageBytes& image, std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t> piece;
  std::uint32_t sum = 0;
  const std::uint64_t even_to = from + ((to - from) & ~std::uint64_t{1});
  for (std::uint64_t at = from; at < even_to; at += kPiece) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, even_to - at));
    sum += SumOfWords(Stretch(image, at, n, piece));
  }
  return static_cast<std::uint16_t>(sum);
}

Status AddToWord(ImageBytes& image, std::uint64_t at, std::uint16_t delta) {
  std::array<std::uint8_t, 2> w{};
  ReadAt(image, at, w);
  StoreLe16(w, 0, static_cast<std::uint16_t>(LoadLe16(w, 0) + delta));
  return WriteAt(image, at, w);
}

// The block's own form: a word, entries 00 00 FE FF, then 0xFF to the end.
bool HasBlockForm(std::span<const std::uint8_t> block) {
  std::size_t at = kBlockEntriesAt;
  while (at + kBlockEntry.size() <= block.size() &&
         std::equal(kBlockEntry.begin(), kBlockEntry.end(), block.begin() + at))
    at += kBlockEntry.size();
  return std::all_of(block.begin() + at, block.end(), [](std::uint8_t b) { return b == 0xFF; });
}

enum class BlockUse { kNone, kImd, kBlock };

// Older images keep boot code in the page the block word names, and their
// flags byte may have the block bit set by chance: only a page that is
// erased, tagged or in the block's own form is the checksum block.
BlockUse ClassifyBlock(ImageBytes& image, const ImageLayout& layout) {
  if (!layout.block_flag) return BlockUse::kNone;
  std::vector<std::uint8_t> block(kChecksumBlockSize);
  ReadAt(image, layout.checksum_block, block);
  if (std::memcmp(block.data(), kImdTag, 4) == 0) return BlockUse::kImd;
  const bool erased =
      std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; });
  if (erased || HasBlockForm(block)) return BlockUse::kBlock;
  return BlockUse::kNone;
}

}  // namespace

ChecksumTarget ChecksumTargetOf(ImageBytes& image, const ImageLayout& layout) {
  switch (ClassifyBlock(image, layout)) {
    case BlockUse::kImd:
      return ChecksumTarget::kTagged;
    case BlockUse::kBlock:
      return ChecksumTarget::kBlock;
    case BlockUse::kNone:
      break;
  }
  return ChecksumTarget::kWord;
}

Status WriteChecksums(ImageBytes& image, const ImageLayout& layout) {
  if (!layout.writable) return Ok();
  const std::uint64_t end = image.size;
  const std::uint64_t first = layout.first_module;

  const std::uint64_t pair_at = ChecksumPairOffset(layout);
  std::array<std::uint8_t, 2> pair{};
  ReadAt(image, pair_at, pair);
  const auto s = static_cast<std::uint8_t>(ByteSum(image, first, pair_at));
  const std::array<std::uint8_t, 2> new_pair = {s,
                                                static_cast<std::uint8_t>(pair[1] + s - pair[0])};
  if (Status written = WriteAt(image, pair_at, new_pair); !written) return written;

  const BlockUse use = ClassifyBlock(image, layout);
  if (use == BlockUse::kImd) return FlushImage(image);
  std::uint64_t target = std::uint64_t{layout.top_base} + kChecksumWordPlace;
  if (use == BlockUse::kBlock) {
    const std::vector<std::uint8_t> erased(kChecksumBlockSize, 0xFF);
    if (Status written = WriteAt(image, layout.checksum_block, erased); !written) return written;
    target = layout.checksum_block;
  }
  const std::uint16_t w = WordSum(image, first, end);
  if (Status written = AddToWord(image, target, static_cast<std::uint16_t>(0u - w)); !written)
    return written;

  if (use == BlockUse::kBlock) {
    const std::uint32_t n = (256u - (ByteSum(image, first, end) & 0xFFu)) % 256u;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint64_t entry = std::uint64_t{layout.checksum_block} + kBlockEntriesAt + 4 * j;
      if (Status written = AddToWord(image, entry, 1); !written) return written;
      if (Status written = AddToWord(image, entry + 2, 0xFFFF); !written) return written;
    }
  }
  return FlushImage(image);
}

}  // namespace tolvex
