/*
 * Writes the facts recorded for an image into the made-up contents of its twin's modules.
 * StampSystemBios puts in the ID text, the date and possibly the VESA call, and only then adjusts
 * the sum of the last 64 KB, which covers them. VesaCallInSystemBios and VesaCallInModule tell the
 * caller where the call belongs; they cannot both be true for one image. A fact that does not fit
 * the data throws rather than being dropped.
 */
#include "tests/support/twin_system_code.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tolvex::test {
namespace {

constexpr std::size_t kVesaCallAt = 0x8000;  // below the F000 segment of a 128 KB module
constexpr std::size_t kXgroupCallAt = 0x100;

// The position is compared first so that the subtraction cannot wrap. The ending NUL counts
// towards the length, so ten characters with a NUL need eleven bytes.
void PutText(std::vector<std::uint8_t>& data, std::uint32_t at, const std::string& text,
             bool nul_ended) {
  const std::size_t length = text.size() + (nul_ended ? 1 : 0);
  if (at > data.size() || length > data.size() - at)
    throw std::runtime_error("twin: System BIOS text at " + std::to_string(at) + " runs past its " +
                             std::to_string(data.size()) + " bytes");
  std::copy(text.begin(), text.end(), data.begin() + at);
  if (nul_ended) data[at + text.size()] = 0;
}

const CensusModule* FirstNewerXgroup(const CensusImage& image) {
  for (const CensusModule& m : image.modules)
    if (m.module_id == kXgroupNewerId) return &m;
  return nullptr;
}

// An image without a system code record counts as having no call.
bool WantsVesaCall(const CensusImage& image) {
  return image.system_code && image.system_code->sets_vesa_mode;
}

}  // namespace

// The position plus the seed, mod 10, picks the letter or digit, so "XX-99" with seed 0 gives
// "TW-34". The length always equals that of the shape, and seeds ten apart give the same text.
std::string TextOfShape(const std::string& shape, std::uint32_t seed) {
  static constexpr char kLower[] = "twinsample";
  static constexpr char kUpper[] = "TWINSAMPLE";
  std::string text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const std::size_t k = (i + seed) % 10;
    switch (shape[i]) {
      case 'x':
        text += kLower[k];
        break;
      case 'X':
        text += kUpper[k];
        break;
      case '9':
        text += static_cast<char>('0' + k);
        break;
      default:
        text += shape[i];
    }
  }
  return text;
}

// Days stop at 28 so that each month accepts them, and years run from 90 to 99. Seed 400 gives
// month 5 and day 6; the values repeat after 3360 seeds.
std::string TwinBiosDate(std::uint32_t seed) {
  char date[9];
  std::snprintf(date, sizeof date, "%02u/%02u/%02u", 1 + seed % 12, 1 + seed / 12 % 28,
                90 + seed / 336 % 10);
  return date;
}

void StampSystemBios(std::vector<std::uint8_t>& data, const CensusSystemCode& code,
                     bool with_vesa_call, std::uint32_t seed) {
  if (code.bios_id_offset)
    PutText(data, *code.bios_id_offset, TextOfShape(code.bios_id_shape, seed), true);
  if (code.bios_date_offset) {
    // TwinBiosDate produces just this form, so another recorded shape is refused.
    if (code.bios_date_shape != "99/99/99")
      throw std::runtime_error("twin: BIOS date shape " + code.bios_date_shape);
    PutText(data, *code.bios_date_offset, TwinBiosDate(seed), false);
  }
  if (with_vesa_call) {
    if (data.size() < kVesaCallAt + sizeof kVesaModeCall)
      throw std::runtime_error("twin: System BIOS too short for the VESA call");
    std::copy(std::begin(kVesaModeCall), std::end(kVesaModeCall), data.begin() + kVesaCallAt);
  }
  // Shorter data has no full segment to adjust. It is left alone unless the record demands a zero
  // sum, which could not be met.
  if (data.size() < kF000Segment) {
    if (code.f000_sum_zero) throw std::runtime_error("twin: System BIOS below 64 KB sums to 0");
    return;
  }
  // The first byte of the segment balances it: no fact of the census lies there.
  const std::size_t segment = data.size() - kF000Segment;
  data[segment] = 0;
  const std::uint8_t rest =
      ByteSum(std::span<const std::uint8_t>(data).subspan(segment, kF000Segment));
  // With the first byte cleared, rest is the sum of the others. For a rest of 0x30 a zero sum
  // needs 0xD0 here. When the sum must not be zero, 0 is enough unless rest is itself 0, and then
  // 1 is stored.
  data[segment] = static_cast<std::uint8_t>(code.f000_sum_zero ? 0u - rest : rest == 0 ? 1u : 0u);
}

void StampVesaCall(std::vector<std::uint8_t>& data) {
  if (data.size() < kXgroupCallAt + sizeof kVesaModeCall)
    throw std::runtime_error("twin: XGROUP module too short for the VESA call");
  std::copy(std::begin(kVesaModeCall), std::end(kVesaModeCall), data.begin() + kXgroupCallAt);
}

bool VesaCallInSystemBios(const CensusImage& image) {
  return WantsVesaCall(image) && FirstNewerXgroup(image) == nullptr;
}

// Compares offset and ID rather than addresses, so a copy of the module record matches too. Later
// modules with the same ID do not get the call.
bool VesaCallInModule(const CensusImage& image, const CensusModule& module) {
  const CensusModule* xgroup = FirstNewerXgroup(image);
  return WantsVesaCall(image) && xgroup && xgroup->offset == module.offset &&
         xgroup->module_id == module.module_id;
}

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

}  // namespace tolvex::test
