// The option words and what each one stands for, indexed by kind code.
#include <array>
#include <cctype>

#include "base/kinds.h"

namespace tolvex {
namespace {

// One row per kind code; rows 0 and 6 are unused and stay empty.
constexpr std::array<ModuleKind, kMaxKindCode + 1> kKinds = {{
    {},
    {"/vga", 1, "VGA", "4080:0", 0x4080, false, false, ""},
    {"/ncr", 2, "", "4086:0", 0x4086, true, true, "i:\\eprom\\ncr307.rom"},
    {"/aha", 3, "", "4086:0", 0x4086, true, true, "i:\\eprom\\aha7850.rom"},
    {"/other", 4, "Other", "", kNoModuleId, false, false, ""},
    {"/logo", 5, "Logo", "4000:0", 0x4000, true, true, "i:\\eprom\\D4LOGO.BMP"},
    {},
    {"/d", 7, "D", "", kNoModuleId, true, true, ""},
    {"/cpucode", 8, "CPUCODE", "4001:0", 0x4001, true, true, "CPUCODE.EXE"},
    {"/epa", 9, "EPA", "4002:0", 0x4002, true, true, "ORVANEPA.EXE"},
    {"/acpi", 10, "ACPI", "4003:0", 0x4003, true, true, "ACPITBL.BIN"},
    {"/acpitbl", 11, "ACPI", "4003:0", 0x4003, true, true, "ACPITBL.EXE"},
    {"/vsa", 12, "VSA", "4004:0", 0x4004, false, false, "i:\\eprom\\vsa66.bin"},
    {"/pci", 13, "PCI", "4086:0", 0x4086, false, false, ""},
    {"/hpm", 14, "HPM", "4005:0", 0x4005, true, true, "SMI.BIN"},
    {"/hpc", 15, "HPC", "4006:0", 0x4006, true, true, "HPM.EXE"},
    {"/vrs", 16, "VRS", "4007:0", 0x4007, false, false, ""},
    {"/isa", 17, "ISA", "40A0:0", 0x40A0, false, false, ""},
    {"/fnt0", 18, "FNT0", "4008:0", 0x4008, false, false, ""},
    {"/fnt1", 19, "FNT1", "4009:0", 0x4009, false, false, ""},
    {"/fnt2", 20, "FNT2", "400a:0", 0x400A, false, false, ""},
    {"/fnt3", 21, "FNT3", "400b:0", 0x400B, false, false, ""},
    {"/fnt4", 22, "FNT4", "400c:0", 0x400C, false, false, ""},
    {"/fnt5", 23, "FNT5", "400d:0", 0x400D, false, false, ""},
    {"/ygroup", 24, "YGROUP", "400e:0", 0x400E, false, false, ""},
    {"/mib", 25, "MIB", "400f:0", 0x400F, false, false, ""},
    {"/epa1", 26, "EPA1", "4010:0", 0x4010, false, false, ""},
    {"/logo1", 27, "LOGO1", "4011:0", 0x4011, false, false, ""},
    {"/oem0", 28, "OEM0", "4012:0", 0x4012, false, false, ""},
    {"/oem1", 29, "OEM1", "4013:0", 0x4013, false, false, ""},
    {"/oem2", 30, "OEM2", "4014:0", 0x4014, false, false, ""},
    {"/oem3", 31, "OEM3", "4015:0", 0x4015, false, false, ""},
    {"/oem4", 32, "OEM4", "4016:0", 0x4016, false, false, ""},
    {"/oem5", 33, "OEM5", "4017:0", 0x4017, false, false, ""},
    {"/oem6", 34, "OEM6", "4018:0", 0x4018, false, false, ""},
    {"/oem7", 35, "OEM7", "4019:0", 0x4019, false, false, ""},
    {"/xgroup", 36, "XGROUP", "407F:0", 0x407F, false, false, ""},
    {"/btvga", 37, "", "", kNoModuleId, false, true, ""},
    {"/epa2", 38, "EPA2", "401a:0", 0x401A, false, false, ""},
    {"/epa3", 39, "EPA3", "401b:0", 0x401B, false, false, ""},
    {"/epa4", 40, "EPA4", "401c:0", 0x401C, false, false, ""},
    {"/epa5", 41, "EPA5", "401d:0", 0x401D, false, false, ""},
    {"/epa6", 42, "EPA6", "401e:0", 0x401E, false, false, ""},
    {"/epa7", 43, "EPA7", "401f:0", 0x401F, false, false, ""},
    {"/logo2", 44, "Logo2", "4020:0", 0x4020, false, false, ""},
    {"/logo3", 45, "Logo3", "4021:0", 0x4021, false, false, ""},
    {"/logo4", 46, "Logo4", "4022:0", 0x4022, false, false, ""},
    {"/logo5", 47, "Logo5", "4023:0", 0x4023, false, false, ""},
    {"/logo6", 48, "Logo6", "4024:0", 0x4024, false, false, ""},
    {"/logo7", 49, "Logo7", "4025:0", 0x4025, false, false, ""},
    {"/orvflash", 50, "Flash ROM", "4026:0", 0x4026, false, false, ""},
    {"/nnoprom", 51, "NNOPROM", "4027:0", 0x4027, false, false, ""},
    {"/ros", 52, "ROS", "4028:0", 0x4028, false, false, ""},
    {"/group", 53, "GROUP", "", kNoModuleId, false, false, ""},
}};

// Indexed by group number: row n holds 4029h + n in hexadecimal, so row 7 is "4030:0" and row 28,
// the last, is "4045:0". The array takes its size from kGroupRows, so one entry too many doesn't
// compile, while a missing one would leave an empty string at the end.
constexpr std::array<std::string_view, kGroupRows> kGroupIds = {
    "4029:0", "402A:0", "402B:0", "402C:0", "402D:0", "402E:0", "402F:0", "4030:0",
    "4031:0", "4032:0", "4033:0", "4034:0", "4035:0", "4036:0", "4037:0", "4038:0",
    "4039:0", "403A:0", "403B:0", "403C:0", "403D:0", "403E:0", "403F:0", "4040:0",
    "4041:0", "4042:0", "4043:0", "4044:0", "4045:0",
};

// Each row sits at the index of its own code, so KindByCode needs no search.
constexpr bool RowsMatchCodes() {
  for (std::size_t code = 0; code < kKinds.size(); ++code) {
    // Unused rows are passed over because their kind_code keeps its default of 0, which at index 6
    // would not match.
    if (!kKinds[code].option_word.empty() && kKinds[code].kind_code != code) return false;
  }
  return true;
}
// A row out of place stops the build. Without the empty row 6, for instance, "/d" with code 7
// would slide to index 6 and the check would fail.
static_assert(RowsMatchCodes());

}  // namespace

bool WordEquals(std::string_view a, std::string_view b) {
  // Comparing sizes first makes this a whole-word match, so "/fnt" doesn't equal "/fnt0", and it
  // keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is defined for unsigned char values and EOF only; a plain char above 7Fh may be
    // negative, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Walks the rows in order and returns the code of the first match: "/VGA" gives 1, an unknown word
// gives kNoKind. The result can go straight to KindByCode, which answers kNoKind with nullptr.
std::uint8_t LookupKind(std::string_view word) {
  for (const ModuleKind& kind : kKinds) {
    if (!kind.option_word.empty() && WordEquals(word, kind.option_word)) return kind.kind_code;
  }
  return kNoKind;
}

const ModuleKind* KindByCode(std::uint8_t kind_code) {
  // The range test has to come first, since it keeps a code such as 54 from indexing past the
  // table. The pointer returned leads into the constant table, so it stays valid for the whole run
  // and the caller frees nothing.
  if (kind_code > kMaxKindCode || kKinds[kind_code].option_word.empty()) return nullptr;
  return &kKinds[kind_code];
}

// Can return a reference with no null case: row 8 is filled, and the check on the rows ties it to
// its code at build time.
const ModuleKind& MicrocodeKind() { return kKinds[kCpuCode]; }

std::string_view GroupModuleIdString(int group_number) {
  // Both ends are tested while the number is still signed; -1 cast to size_t would be a huge
  // index. The view returned points at a string literal and so never dangles.
  if (group_number < 0 || group_number >= kGroupRows) return {};
  return kGroupIds[static_cast<std::size_t>(group_number)];
}

// Falls back from the kind name to the option word. Code 37 has no kind name, so "/btvga" loses
// its slash and becomes "BTVGA"; codes 2 and 3 become "NCR" and "AHA" the same way. An unused code
// gives an empty string.
std::string ReportedKindName(std::uint8_t kind_code) {
  const ModuleKind* row = KindByCode(kind_code);
  if (row == nullptr) return {};
  if (!row->kind_name.empty()) return std::string(row->kind_name);
  std::string name;
  // Dropping the first character can't run past the end, because KindByCode returns only rows
  // whose option word is not empty.
  for (const char c : row->option_word.substr(1))
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return name;
}

}  // namespace tolvex
