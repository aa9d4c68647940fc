#include "modules/system_bios.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "base/bytes.h"
#include "base/hex_text.h"
#include "image/bios_identity.h"
#include "image/chain.h"
#include "image/module_decode.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

constexpr std::size_t kExtensionSizeFromEnd = 2;  // the header's last two bytes

std::string Hex2(unsigned value) { return HexDigits(value, 2) + "h"; }

std::size_t HeaderBytes(std::span<const std::uint8_t> module) {
  return std::size_t{module[kHeaderSizeOffset]} + 2;
}

// The new data under the old header: the fields that describe the data
// (sizes, CRC) and the header sum are the new module's, every other header
// byte and the closing byte the old one's.
std::vector<std::uint8_t> Reheaded(RunContext& run, std::span<const std::uint8_t> old_module,
                                   std::span<const std::uint8_t> data) {
  const ModuleHeader old_header = *DecodeModuleHeader(old_module);
  const std::vector<std::uint8_t> fresh =
      EncodeModule(run.codec, data, {old_header.module_id, old_header.id_offset}, "SYSTEM.BIN");
  const ModuleHeader fresh_header = *DecodeModuleHeader(fresh);
  const std::size_t header_bytes = HeaderBytes(old_module);
  std::vector<std::uint8_t> module(old_module.begin(), old_module.begin() + header_bytes);
  StoreLe32(module, kPackedSizeOffset, fresh_header.packed_size);
  StoreLe32(module, kUnpackedSizeOffset, static_cast<std::uint32_t>(data.size()));
  // The data CRC follows the stored name.
  StoreLe16(module, kNameOffset + old_header.name_length, fresh_header.data_crc);
  module[kHeaderSumOffset] = HeaderSum(std::span(module).subspan(2));
  const auto packed = std::span(fresh).subspan(HeaderBytes(fresh), fresh_header.packed_size);
  module.insert(module.end(), packed.begin(), packed.end());
  module.push_back(old_module.back());
  return module;
}

SystemBiosChange Refused(SystemBiosChange change, std::string why) {
  change.status = Failure(std::move(why));
  return change;
}

}  // namespace

SystemBiosModule ReadSystemBios(RunContext& run) {
  SystemBiosModule bios;
  const SystemBiosPlacement where = CurrentSystemBios(run.image, run.layout);
  bios.offset = where.offset;
  if (!where.status) {
    bios.status = where.status;
    return bios;
  }
  bios.module = ReadModuleBytes(run.image, where.offset, where.old_extent);
  ModuleVerdict decoded = DecodeToVerdict(bios.module, run.codec);
  const std::string at = "the System BIOS module at " + HexDigits(where.offset, 5) + "h";
  if (!decoded.error.empty()) {
    bios.status = Failure(at + " does not decode: " + decoded.error);
  } else if (!decoded.header_sum_ok) {
    bios.status = Failure(at + ": its header sum does not hold");
  } else {
    bios.data = std::move(decoded.data);
    bios.status = Ok();
  }
  return bios;
}

SystemBiosChange ReplaceSystemBios(RunContext& run, std::span<const std::uint8_t> data,
                                   bool force) {
  SystemBiosChange change;
  const SystemBiosModule old = ReadSystemBios(run);
  if (!old.status) return Refused(change, old.status.reason);
  change.old_unpacked = static_cast<std::uint32_t>(old.data.size());
  change.new_unpacked = static_cast<std::uint32_t>(data.size());
  change.old_packed = LoadLe32(old.module, kPackedSizeOffset);
  if (data.size() != old.data.size() && !force)
    return Refused(change, "the new System BIOS is " + std::to_string(data.size()) +
                               " bytes, the one it replaces " + std::to_string(old.data.size()) +
                               " (--force puts it in all the same); nothing changed");
  if (data.empty()) return Refused(change, "the new System BIOS is empty; nothing changed");
  if (LoadLe16(old.module, HeaderBytes(old.module) - kExtensionSizeFromEnd) != 0)
    return Refused(change,
                   "the System BIOS header carries extended headers, which this run does not "
                   "rebuild; nothing changed");
  // The same data keeps the module as it is, so the run changes at most its
  // sum byte.
  change.same_bytes = std::equal(data.begin(), data.end(), old.data.begin(), old.data.end());
  const std::vector<std::uint8_t> module =
      change.same_bytes ? old.module : Reheaded(run, old.module, data);
  change.new_packed = LoadLe32(module, kPackedSizeOffset);
  change.placement = PlaceSystemBios(run.image, run.layout, module);
  if (!change.placement.status) return Refused(change, change.placement.status.reason);
  run.image_written = run.image_written || change.placement.changed;
  if (!change.placement.above_area) run.layout.chain_start = change.placement.new_chain_start;

  const BiosIdentity before = ReadBiosIdentity(old.data);
  const BiosIdentity after = ReadBiosIdentity(data);
  if (before.f000_sum_zero && !after.f000_sum_zero) {
    const std::uint32_t sum =
        static_cast<std::uint32_t>(std::accumulate(data.end() - kF000SegmentSize, data.end(), 0u));
    change.notices.push_back(
        "the last 64 KB of the old System BIOS summed to 0 (8-bit), those of the new one sum "
        "to " +
        Hex2(sum & 0xFF) + "; a board that checks that sum may not boot it");
  }
  change.status = Ok();
  return change;
}

std::string BiosIdProblem(std::string_view text) {
  if (text.empty()) return "needs the new BIOS ID string";
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return "takes printable ASCII only (20h-7Eh)";
  return {};
}

SystemBiosChange SetBiosId(RunContext& run, std::string_view text, std::string& present) {
  SystemBiosChange change;
  SystemBiosModule bios = ReadSystemBios(run);
  if (!bios.status) return Refused(change, bios.status.reason);
  const BiosIdentity identity = ReadBiosIdentity(bios.data);
  if (!identity.id)
    return Refused(change, "the decoded System BIOS holds no BIOS ID string at " +
                               HexDigits(kBiosIdPlace, 5) +
                               "h (printable ASCII ending in a 0 byte); nothing changed");
  present = *identity.id;
  if (const std::string problem = BiosIdProblem(text); !problem.empty())
    return Refused(change, "the BIOS ID string " + problem + "; nothing changed");
  if (text.size() > present.size())
    return Refused(change, "the new BIOS ID string is " + std::to_string(text.size()) +
                               " characters, the image has room for " +
                               std::to_string(present.size()) + " (the present one, \"" + present +
                               "\"); nothing changed");
  const auto place = bios.data.begin() + kBiosIdPlace;
  std::fill_n(place, present.size(), std::uint8_t{0});
  std::copy(text.begin(), text.end(), place);
  return ReplaceSystemBios(run, bios.data, false);
}

}  // namespace tolvex
