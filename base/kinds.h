// The module kind vocabulary: option words, kind codes, module IDs, default
// files and the names under which the listing shows each module ID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex {

// Kind codes. Families count up from their first member (kFnt0 + 3 = /fnt3).
enum KindCode : std::uint8_t {
  kNoKind = 0,
  kVga = 1,
  kNcr = 2,
  kAha = 3,
  kOther = 4,
  kLogo = 5,
  kDisplay = 7,
  kCpuCode = 8,
  kEpa = 9,
  kAcpi = 10,
  kAcpiTbl = 11,
  kVsa = 12,
  kPci = 13,
  kHpm = 14,
  kHpc = 15,
  kVrs = 16,
  kIsa = 17,
  kFnt0 = 18,
  kYgroup = 24,
  kMib = 25,
  kEpa1 = 26,
  kLogo1 = 27,
  kOem0 = 28,
  kXgroup = 36,
  kBtVga = 37,
  kEpa2 = 38,
  kLogo2 = 44,
  kOrvFlash = 50,
  kNnoprom = 51,
  kRos = 52,
  kGroup = 53,
};
inline constexpr std::uint8_t kMaxKindCode = 53;
inline constexpr std::uint16_t kNoModuleId = 0xFFFF;

struct ModuleKind {
  std::string_view option_word;  // "/vga"
  std::uint8_t kind_code = 0;
  std::string_view kind_name;         // "VGA"; may be empty
  std::string_view module_id_string;  // "4080:0"; empty for /other, /group, /d, /btvga
  std::uint16_t module_id = kNoModuleId;
  bool standalone_named = false;
  bool standalone_env = false;
  std::string_view default_file;  // empty when none
};

// Kind code of an option word (case-insensitive, whole word), or 0.
std::uint8_t LookupKind(std::string_view word);

// Whole-word comparison without regard to ASCII case, as option words,
// "release", "extract" and "/err" are matched.
bool WordEquals(std::string_view a, std::string_view b);

// Row of a kind code; nullptr for 0, 6 and codes above 53.
const ModuleKind* KindByCode(std::uint8_t kind_code);

// The name a report gives a kind: its kind name, or for a kind without one
// (/btvga) its option word in capitals without the slash.
std::string ReportedKindName(std::uint8_t kind_code);

// The /cpucode row, whose module ID the microcode options and the listings
// look for.
const ModuleKind& MicrocodeKind();

// Module ID string of group n ("4029:0" + n), empty outside 0..28.
std::string_view GroupModuleIdString(int group_number);
inline constexpr int kGroupRows = 29;
inline constexpr std::uint16_t kGroupBaseId = 0x4029;

}  // namespace tolvex
