// The facts of a twin's decoded System BIOS and XGROUP modules that the
// census records: the BIOS ID string and the BIOS date at their places, the
// zero sum of the top 64 KB, the VESA mode call, and the sum byte behind the
// System BIOS module.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/census.h"

namespace tolvex::test {

inline constexpr std::uint16_t kXgroupNewerId = 0x407F;
inline constexpr std::uint16_t kXgroupOlderId = 0x4100;
inline constexpr std::uint8_t kVesaModeCall[] = {0xB8, 0x02, 0x4F};  // mov ax,4F02h
inline constexpr std::size_t kF000Segment = 0x10000;

// Made-up text of a census shape: x a lower-case letter, X an upper-case
// one, 9 a digit, every other byte kept; seed varies the letters and digits.
std::string TextOfShape(const std::string& shape, std::uint32_t seed);

// A BIOS date "MM/DD/YY" that reads as a date.
std::string TwinBiosDate(std::uint32_t seed);

// Writes the ID string (NUL-ended) and the date where the record puts them,
// the VESA call when with_vesa_call, and then makes the last 64 KB sum to 0
// or not, as the record says. Throws when a place lies outside the data.
void StampSystemBios(std::vector<std::uint8_t>& data, const CensusSystemCode& code,
                     bool with_vesa_call, std::uint32_t seed);

// The call inside an XGROUP module's contents.
void StampVesaCall(std::vector<std::uint8_t>& data);

// Where the twin of that image holds the VESA call, when it holds one: in
// the first XGROUP module of ID 407Fh where there is one, otherwise in the
// System BIOS, so that both places occur among the twins.
bool VesaCallInSystemBios(const CensusImage& image);
bool VesaCallInModule(const CensusImage& image, const CensusModule& module);

// The 8-bit sum of the bytes.
std::uint8_t ByteSum(std::span<const std::uint8_t> bytes);

}  // namespace tolvex::test
