/*
 * Turns the bytes of a package file into decoded updates, accepting binary or text, which is first
 * parsed into the same bytes. Each 2048-byte piece is checked before it is decoded, and the first
 * failure empties the list, so a package is taken whole or not at all.
 */
#include "microcode/microcode_package.h"

#include <algorithm>
#include <string_view>

#include "microcode/microcode_text.h"

namespace tolvex {

UpdatePackage ReadUpdatePackage(std::span<const std::uint8_t> bytes) {
  UpdatePackage package;
  std::vector<std::uint8_t> words;
  std::span<const std::uint8_t> blocks = bytes;
  // Text editors may begin a file with the UTF-8 byte order mark.
  constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  std::span<const std::uint8_t> body = bytes;
  // The mark's bytes lie outside the text range, so left in place it would make the file count as
  // binary.
  if (body.size() >= 3 && std::equal(body.begin(), body.begin() + 3, kByteOrderMark))
    body = body.subspan(3);
  const bool text = !body.empty() && LooksLikeText(body);
  if (text) {
    UpdateText parsed =
        ParseUpdateText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed.status) {
      package.status = parsed.status;
      return package;
    }
    words = std::move(parsed.bytes);
    blocks = words;
  }
  if (blocks.empty()) {
    package.status = Failure(text ? "the text holds no update words" : "the file is empty");
    return package;
  }
  for (std::size_t at = 0, index = 1; at < blocks.size(); at += kUpdateSize, ++index) {
    // A short last piece goes to CheckUpdate at its real length: 4100 bytes end in a piece of 4.
    const auto block = blocks.subspan(at, std::min(kUpdateSize, blocks.size() - at));
    if (const Status update = CheckUpdate(block); !update) {
      package.status = Failure("update " + std::to_string(index) + ": " + update.reason);
      package.updates.clear();
      return package;
    }
    package.updates.push_back(DecodeUpdate(block));
  }
  return package;
}

}  // namespace tolvex
