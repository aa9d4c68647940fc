/*
 * Turns a file of microcode updates, binary or text, into decoded blocks; text is parsed to bytes
 * first, and both forms then pass through the same block checks.
 */
#include "image/microcode_package.h"

#include <algorithm>
#include <string_view>

#include "image/microcode_text.h"

namespace tolvex {

UpdatePackage ReadUpdatePackage(std::span<const std::uint8_t> bytes) {
  UpdatePackage package;
  std::vector<std::uint8_t> words;
  std::span<const std::uint8_t> blocks = bytes;
  const bool text = !bytes.empty() && LooksLikeText(bytes);
  if (text) {
    UpdateText parsed = ParseUpdateText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed.problem.empty()) {
      package.problem = parsed.problem;
      return package;
    }
    words = std::move(parsed.bytes);
    // The span points into words, which is declared outside this branch so that the bytes outlive
    // it.
    blocks = words;
  }
  if (blocks.empty()) {
    package.problem = text ? "the text holds no update words" : "the file is empty";
    return package;
  }
  for (std::size_t at = 0, index = 1; at < blocks.size(); at += kUpdateSize, ++index) {
    const auto block = blocks.subspan(at, std::min(kUpdateSize, blocks.size() - at));
    // One bad block rejects the package: if the second fails, the problem starts with "update 2: "
    // and the first is dropped too.
    if (const auto problem = UpdateProblem(block)) {
      package.problem = "update " + std::to_string(index) + ": " + *problem;
      package.updates.clear();
      return package;
    }
    package.updates.push_back(DecodeUpdate(block));
  }
  return package;
}

}  // namespace tolvex
