#include "lzh/huffman_code.h"

#include "base/console.h"

namespace tolvex {
namespace {

using lh5::kMaxCodeLength;

// Min-heap of symbol and node numbers, ordered by frequency. Of two children
// the right one wins only when strictly smaller; the moving entry stops as
// soon as it is not greater than the chosen child.
struct FrequencyHeap {
  std::array<std::int16_t, lh5::kCodeSymbols + 1> slot{};  // 1-based
  int size = 0;
  const std::uint16_t* freq = nullptr;

  void SiftDown(int i) {
    const std::int16_t moving = slot[i];
    int child;
    while ((child = 2 * i) <= size) {
      if (child < size && freq[slot[child]] > freq[slot[child + 1]]) ++child;
      if (freq[moving] <= freq[slot[child]]) break;
      slot[i] = slot[child];
      i = child;
    }
    slot[i] = moving;
  }
};

// Number of symbols at each depth, every depth beyond 16 counted as 16.
void CountDepths(unsigned root, unsigned alphabet_size, const HuffmanTree& tree,
                 std::array<std::uint16_t, kMaxCodeLength + 1>& depth_count) {
  struct Visit {
    std::uint16_t node;
    std::uint16_t depth;
  };
  std::array<Visit, lh5::kTreeNodes> stack;
  int top = 0;
  stack[top++] = {static_cast<std::uint16_t>(root), 0};
  while (top > 0) {
    const Visit v = stack[--top];
    if (v.node < alphabet_size) {
      ++depth_count[v.depth < kMaxCodeLength ? v.depth : kMaxCodeLength];
    } else {
      const auto child_depth = static_cast<std::uint16_t>(v.depth + 1);
      stack[top++] = {tree.zero[v.node], child_depth};
      stack[top++] = {tree.one[v.node], child_depth};
    }
  }
}

// Moves symbols up from depth 16 until the code is complete again.
void LimitDepths(std::array<std::uint16_t, kMaxCodeLength + 1>& depth_count) {
  std::uint16_t kraft = 0;  // wraps: a complete code sums to exactly 2^16
  for (unsigned depth = 1; depth <= kMaxCodeLength; ++depth)
    kraft = static_cast<std::uint16_t>(kraft + (depth_count[depth] << (kMaxCodeLength - depth)));
  while (kraft != 0) {
    ConsoleWrite(ConsoleStream::kErr, "17");
    --depth_count[kMaxCodeLength];
    for (unsigned depth = kMaxCodeLength - 1; depth > 0; --depth) {
      if (depth_count[depth] != 0) {
        --depth_count[depth];
        depth_count[depth + 1] += 2;
        break;
      }
    }
    --kraft;
  }
}

}  // namespace

unsigned BuildCode(unsigned alphabet_size, std::uint16_t* freq, std::uint8_t* len,
                   std::uint16_t* code, HuffmanTree& tree) {
  FrequencyHeap heap;
  heap.freq = freq;
  heap.slot[1] = 0;
  for (unsigned i = 0; i < alphabet_size; ++i) {
    len[i] = 0;
    if (freq[i] != 0) heap.slot[++heap.size] = static_cast<std::int16_t>(i);
  }
  if (heap.size < 2) {
    code[heap.slot[1]] = 0;
    return static_cast<unsigned>(heap.slot[1]);
  }
  for (int i = heap.size / 2; i >= 1; --i) heap.SiftDown(i);

  // The symbols in the order they leave the heap, least frequent first; held
  // in the code array until the codes are given.
  std::uint16_t* taken = code;
  unsigned next_node = alphabet_size;
  unsigned root = 0;
  do {
    const auto i = static_cast<unsigned>(heap.slot[1]);
    if (i < alphabet_size) *taken++ = static_cast<std::uint16_t>(i);
    heap.slot[1] = heap.slot[heap.size--];
    heap.SiftDown(1);
    const auto j = static_cast<unsigned>(heap.slot[1]);
    if (j < alphabet_size) *taken++ = static_cast<std::uint16_t>(j);
    root = next_node++;
    freq[root] = static_cast<std::uint16_t>(freq[i] + freq[j]);
    heap.slot[1] = static_cast<std::int16_t>(root);
    heap.SiftDown(1);
    tree.zero[root] = static_cast<std::uint16_t>(i);
    tree.one[root] = static_cast<std::uint16_t>(j);
  } while (heap.size > 1);

  std::array<std::uint16_t, kMaxCodeLength + 1> depth_count{};
  CountDepths(root, alphabet_size, tree, depth_count);
  LimitDepths(depth_count);

  const std::uint16_t* list = code;
  for (unsigned length = kMaxCodeLength; length > 0; --length)
    for (unsigned k = depth_count[length]; k > 0; --k)
      len[*list++] = static_cast<std::uint8_t>(length);

  std::array<std::uint16_t, kMaxCodeLength + 2> start{};
  for (unsigned length = 1; length <= kMaxCodeLength; ++length)
    start[length + 1] = static_cast<std::uint16_t>((start[length] + depth_count[length]) << 1);
  for (unsigned i = 0; i < alphabet_size; ++i) code[i] = start[len[i]]++;
  return root;
}

}  // namespace tolvex
