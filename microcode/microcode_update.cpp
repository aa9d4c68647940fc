#include "microcode/microcode_update.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"

namespace tolvex {
namespace {

// Byte offsets of the header words.

constexpr std::uint32_t kFixedDataSize = 2000;

std::string Format(const char* format, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

std::uint32_t UpdateWordSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) sum += LoadLe32(bytes, i);
  // One to three bytes may remain; they fill the word from its low end, so a tail of 01 02 adds
  // 0x0201.
  for (std::size_t shift = 0; i < bytes.size(); ++i, shift += 8)
    sum += static_cast<std::uint32_t>(bytes[i]) << shift;
  return sum;
}

MicrocodeUpdate DecodeUpdate(std::span<const std::uint8_t> block) {
  MicrocodeUpdate update;
  // The 0xFF fill lets the header loads below work on any input: an empty block gives
  // header_version 0xFFFFFFFF, which IsUpdate rejects.
  update.bytes.assign(kUpdateSize, 0xFF);
  std::copy_n(block.begin(), std::min(block.size(), kUpdateSize), update.bytes.begin());
  const std::span<const std::uint8_t> b(update.bytes);
  update.header_version = LoadLe32(b, kUpdateHeaderVersionAt);
  update.revision = LoadLe32(b, kUpdateRevisionAt);
  update.date = LoadLe32(b, kUpdateDateAt);
  update.cpuid = LoadLe32(b, kUpdateCpuidAt);
  update.checksum = LoadLe32(b, kUpdateChecksumAt);
  update.loader_revision = LoadLe32(b, kUpdateLoaderRevisionAt);
  update.processor_flags = LoadLe32(b, kUpdateFlagsAt);
  // The size test looks at the caller's block because update.bytes has 2048 bytes in every case; a
  // padded or cut block is thus not valid even if its sum is 0.
  update.sum_valid = block.size() == kUpdateSize && UpdateWordSum(b) == 0;
  return update;
}

bool IsUpdate(const MicrocodeUpdate& update) {
  return update.header_version == kUpdateHeaderVersion;
}

Status CheckUpdate(std::span<const std::uint8_t> block) {
  // The size is tested first so that the header loads below stay inside the block.
  if (block.size() != kUpdateSize)
    return Failure("it is " + std::to_string(block.size()) + " bytes, not " +
                   std::to_string(kUpdateSize));
  const std::uint32_t version = LoadLe32(block, kUpdateHeaderVersionAt);
  if (version != kUpdateHeaderVersion)
    return Failure(Format("its header version is %u, not 1", version, 0, 0));
  // A larger update would be cut into pieces that are no updates.
  const std::uint32_t total = LoadLe32(block, kUpdateTotalSizeAt);
  const std::uint32_t data = LoadLe32(block, kUpdateDataSizeAt);
  if ((total != 0 && total != kUpdateSize) || (data != 0 && data != kFixedDataSize))
    return Failure(
        Format("it declares %u data bytes in %u, not the fixed 2000 in 2048", data, total, 0));
  // The checksum word is part of the sum, so it must cancel the others: if they add up to 0x10, it
  // has to be 0xFFFFFFF0.
  const std::uint32_t sum = UpdateWordSum(block);
  if (sum != 0) return Failure(Format("its words sum to %08X, not 0 (bad checksum)", sum, 0, 0));
  return Ok();
}

std::string UpdateDate(std::uint32_t date) {
  // Printing in hex shows BCD digits without converting them: 0x09101999 becomes 1999-09-10.
  return Format("%04X-%02X-%02X", date & 0xFFFFu, date >> 24, (date >> 16) & 0xFFu);
}

std::string DescribeUpdate(const MicrocodeUpdate& update) {
  return Format("%04X flags %02X revision %02X", update.cpuid, update.processor_flags,
                update.revision);
}

std::string UpdateFileName(const MicrocodeUpdate& update) {
  return Format("cpu%04X_plat%02X_ver%02X.bin", update.cpuid, update.processor_flags,
                update.revision);
}

// The equality test matters only for 0 and 0, since equal non-zero flags already share a bit; 0
// against 4 gives false.
bool FlagsOverlap(std::uint32_t a, std::uint32_t b) { return (a & b) != 0 || a == b; }

}  // namespace tolvex
