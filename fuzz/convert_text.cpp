// Arbitrary bytes as the text of a /mib document: the document must be
// well formed whatever the text (header, line table inside the document,
// offsets that point at the lines).
#include "modules/convert/convert_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> document;
  const tolvex::Status status = tolvex::ConvertText({data, size}, document);
  if (!status) {
    if (!document.empty()) tolvex::fuzz::Fault("a refused text gave a document");
    return 0;
  }
  if (document.size() < 22) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  static constexpr char kMagic[] = "-MIB-";
  if (!std::equal(kMagic, kMagic + 5, document.begin()))
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (document.size() > 0x20000 + 0x10000)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (document.size() >= 0x10000) return 0;  // offsets carry a 64 KB bit there
  const std::size_t table = document[18] | (document[19] << 8);
  const std::size_t end = document[20] | (document[21] << 8);
  if (end != document.size() || table < 22 || table > end || (end - table) % 2 != 0)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  for (std::size_t at = table; at < end; at += 2) {
    const std::size_t line = document[at] | (document[at + 1] << 8);
    if (line < 22 || line >= table || line % 2 != 0)
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
    std::size_t length = 0;
    while (line + length < table && document[line + length] != 0) ++length;
    if (line + length >= table || length > 78)
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  return 0;
}
