/*
 * Gives the reason a changed image must be refused, or nothing. The marker record is compared byte
 * for byte first; if it is untouched, the bytes as read are made into an image again and both
 * images go through VerifyImage under the same layout. Their chain faults are then counted by
 * check, and a count that has grown is the reason.
 */
#include "reports/change_soundness.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/hex_text.h"
#include "reports/verify_image.h"

namespace tolvex {
namespace {

std::optional<std::string> MarkerWrittenOver(std::span<const std::uint8_t> as_read,
                                             const ImageBytes& changed, const ImageLayout& layout) {
  if (!layout.marker_found) return std::nullopt;
  const MarkerRecordSpan record = MarkerRecordOf(layout);
  const std::uint64_t from = record.from;
  // Cut to the shorter of the two buffers, so that both can be indexed below; a record that starts
  // at or past this end is not compared at all.
  const std::uint64_t to = std::min<std::uint64_t>(
      record.to, std::min<std::uint64_t>(as_read.size(), changed.bytes.size()));
  for (std::uint64_t at = from; at < to; ++at) {
    if (as_read[at] == changed.bytes[at]) continue;
    return "the change would write over the boot-block marker record \"*BBSS*\" at " +
           HexDigits(layout.marker_offset, 5) + "h, which lies inside the compressed area";
  }
  return std::nullopt;
}

// The checks of the chain a move can break. The boot-block VGA ROM is the
// user's file as given, checked where it is added.
bool IsChainFault(const Finding& f) {
  return f.severity == Severity::kFault && f.check != "boot_vga";
}

std::map<std::string, unsigned> FaultsByCheck(const std::vector<Finding>& findings) {
  std::map<std::string, unsigned> counts;
  for (const Finding& f : findings)
    if (IsChainFault(f)) ++counts[f.check];
  return counts;
}

}  // namespace

std::optional<std::string> ChangeLeavesItWorse(std::span<const std::uint8_t> as_read,
                                               ImageBytes& changed, const ImageLayout& layout,
                                               CodecState& codec) {
  if (std::optional<std::string> marker = MarkerWrittenOver(as_read, changed, layout))
    return marker;
  ImageBytes before =
      ImageInMemory(std::vector<std::uint8_t>(as_read.begin(), as_read.end()), changed.name);
  const std::vector<Finding> then = VerifyImage(before, layout, codec);
  const std::vector<Finding> now = VerifyImage(changed, layout, codec);
  const std::map<std::string, unsigned> had = FaultsByCheck(then);
  for (const auto& [check, count] : FaultsByCheck(now)) {
    const auto old = had.find(check);
    // Counts decide, not messages: 2 faults before and 2 now pass, 2 before and 3 now do not, and
    // a check with no entry before had none.
    if (old != had.end() && old->second >= count) continue;
    // Name a fault the image as read did not report (a moved module keeps its
    // fault under another offset).
    std::string message;
    // The first fault of the check is kept as a fallback, for when each of its messages was
    // already reported before; the first unknown one replaces it and ends the search.
    for (const Finding& f : now) {
      if (!IsChainFault(f) || f.check != check) continue;
      const bool known = std::any_of(then.begin(), then.end(), [&](const Finding& t) {
        return IsChainFault(t) && t.message == f.message;
      });
      if (message.empty() || !known) message = f.message;
      if (!known) break;
    }
    return "the changed image would be less sound than it was: " + message;
  }
  return std::nullopt;
}

}  // namespace tolvex
