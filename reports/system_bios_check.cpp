/*
 * Compares the byte right behind the System BIOS module with the module's 8-bit sum and reports a
 * mismatch as one finding. The chain is walked only after a mismatch, since it decides just the
 * severity and the wording.
 */
#include "reports/system_bios_check.h"

#include "base/hex_text.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/module_decode.h"

namespace tolvex {

std::optional<Finding> CheckSystemBiosSumByte(ImageBytes& image, const ImageLayout& layout,
                                              std::uint32_t bios_at) {
  const ChainEntry bios = ReadChainEntry(image, bios_at);
  const auto extent = ModuleExtent(bios);
  // Added in 64 bits so that the end cannot wrap. A module ending exactly at the image's end has
  // no byte behind it: at 20000h with extent 1000h, an image of 21000h bytes ends at 20FFFh.
  if (!extent || std::uint64_t{bios_at} + *extent >= image.size) return std::nullopt;
  const std::uint32_t at = bios_at + *extent;
  const std::uint8_t stored = image.bytes[at];
  const std::uint8_t computed = SystemBiosSumByte(ReadModuleBytes(image, bios_at, *extent));
  if (stored == computed) return std::nullopt;
  bool newer = false;
  for (const ChainLink& link : WalkChain(image, layout).links)
    newer = newer || link.entry.module_id == kNewerXgroupModuleId;
  Finding finding;
  finding.severity = newer ? Severity::kNotice : Severity::kFault;
  finding.check = "system_bios_sum";
  finding.offset = at;
  finding.message = "the byte after the System BIOS module, at " + HexDigits(at, 5) + "h, is " +
                    HexDigits(stored, 2) + "h, not the module's 8-bit sum " +
                    HexDigits(computed, 2) + "h: " +
                    (newer ? "the boards of this generation (XGROUP module 407Fh) were seen "
                             "not to check it"
                           : "the boot block checks it and stops the board");
  finding.stored = stored;
  finding.computed = computed;
  return finding;
}

}  // namespace tolvex
