/*
 * Reads an option ROM's header facts once into a RomFacts, then judges those facts for a slot kind
 * without going back to the bytes. ReadRomFacts is the base: RomProblems takes its result, while
 * RomChecksumFix calls it itself and only computes the replacement byte, leaving the write to its
 * caller. A fact that cannot be read keeps its default, 0 or nothing, so the later steps test for
 * these before using a value.
 */
#include "image/option_rom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/hex_text.h"

namespace tolvex {
namespace {

constexpr std::size_t kSizeByteAt = 2;
constexpr std::size_t kPciPointerAt = 0x18;
// Fields of the PCI data structure, from its "PCIR".
constexpr std::size_t kVendorAt = 4;
constexpr std::size_t kDeviceAt = 6;
constexpr std::size_t kInterfaceAt = 13;  // then sub-class, base class
constexpr std::size_t kImageLengthAt = 16;
constexpr std::size_t kCodeTypeAt = 20;
constexpr std::size_t kIndicatorAt = 21;
constexpr std::size_t kPciDataLength = 24;
constexpr std::uint8_t kLastImageBit = 0x80;

std::string Hex(std::uint32_t value, int digits) { return HexDigits(value, digits) + "h"; }

// Adds in a wider type and keeps the low 8 bits at the end. The largest declared size, 130560
// bytes of FF, adds up to about 33 million, so the sum cannot overflow.
std::uint8_t SumOf(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum);
}

std::optional<PciDataFacts> ReadPciData(std::span<const std::uint8_t> rom, std::uint16_t at) {
  // The whole structure must fit, not just its tag: the fixed offsets below are read without
  // further checks. The pointer is widened first so that FFFFh plus 24 does not wrap.
  if (std::size_t{at} + kPciDataLength > rom.size()) return std::nullopt;
  const auto data = rom.subspan(at, kPciDataLength);
  if (std::memcmp(data.data(), "PCIR", 4) != 0) return std::nullopt;
  PciDataFacts pci;
  pci.offset = at;
  pci.vendor = LoadLe16(data, kVendorAt);
  pci.device = LoadLe16(data, kDeviceAt);
  // Stored lowest byte first: 00 00 03 from kInterfaceAt gives 030000h, whose top byte is the base
  // class RomProblems compares.
  pci.class_code = std::uint32_t{data[kInterfaceAt + 2]} << 16 |
                   std::uint32_t{data[kInterfaceAt + 1]} << 8 | data[kInterfaceAt];
  pci.code_type = data[kCodeTypeAt];
  pci.last_image = (data[kIndicatorAt] & kLastImageBit) != 0;
  pci.image_length = std::uint32_t{LoadLe16(data, kImageLengthAt)} * kRomBlockBytes;
  return pci;
}

}  // namespace

RomFacts ReadRomFacts(std::span<const std::uint8_t> rom) {
  RomFacts facts;
  facts.length = rom.size();
  facts.signature = rom.size() >= 2 && rom[0] == 0x55 && rom[1] == 0xAA;
  if (rom.size() > kSizeByteAt) facts.size_byte = rom[kSizeByteAt];
  facts.size = std::uint32_t{facts.size_byte} * kRomBlockBytes;
  // With size byte 0 this sums no bytes and yields 0, not nothing, so a sum of 0 means little
  // until the size byte is known not to be 0.
  if (facts.size <= rom.size()) facts.sum = SumOf(rom.first(facts.size));
  if (rom.size() >= kPciPointerAt + 2) facts.pci_pointer = LoadLe16(rom, kPciPointerAt);
  // What the BIOS copies is the declared size; a structure behind it is not
  // part of the ROM a board sees.
  std::span<const std::uint8_t> inside = rom;
  // With size byte 2 in a file of 2048 bytes, only the first 1024 are searched, so the structure
  // must start at 1000 or before. A size of 0 or one past the end gives no usable bound, and all
  // bytes present are searched.
  if (facts.size != 0 && facts.size < rom.size()) inside = rom.first(facts.size);
  facts.pci = ReadPciData(inside, facts.pci_pointer);
  return facts;
}

// The size byte, size and checksum tests exclude one another, since each needs the one before to
// hold; the PCI tests are made in addition. So a ROM gets at most two problems.
std::vector<RomProblem> RomProblems(const RomFacts& facts, SlotKind kind) {
  std::vector<RomProblem> problems;
  if (!facts.signature) {
    problems.push_back({"signature", "it does not begin with 55 AA",
                        "use the option ROM itself, not a file that holds one"});
    return problems;
  }
  if (facts.size_byte == 0) {
    problems.push_back({"size byte", "byte 2 (the length in blocks of 512 bytes) is 0",
                        "set byte 2 to the ROM's length in blocks of 512 bytes"});
  } else if (facts.size > facts.length) {
    problems.push_back({"size",
                        "byte 2 declares " + std::to_string(facts.size) + " bytes (" +
                            std::to_string(facts.size_byte) + " blocks of 512), only " +
                            std::to_string(facts.length) + " are there",
                        "use the whole ROM, or set byte 2 to its length in blocks of 512 bytes"});
  } else if (facts.sum && *facts.sum != 0) {
    problems.push_back({"checksum",
                        "the 8-bit sum of its " + std::to_string(facts.size) + " bytes is " +
                            Hex(*facts.sum, 2) + ", not 00h",
                        "give --fix-rom-checksum to correct the ROM's last byte"});
  }
  if (kind == SlotKind::kIsa) return problems;
  if (!facts.pci) {
    problems.push_back({"PCI data structure",
                        "no \"PCIR\" inside the ROM at " + Hex(facts.pci_pointer, 4) +
                            ", where the word at 18h points",
                        "use a ROM made for the PCI device (without one it is matched to no "
                        "device)"});
  } else if (kind == SlotKind::kVga && facts.pci->class_code >> 16 != kDisplayClass) {
    // Only the base class counts: 030000h and 038000h both pass, whatever the sub-class and
    // interface.
    problems.push_back(
        {"class code",
         "the class code is " + Hex(facts.pci->class_code, 6) + ", not a display controller (03h)",
         "add it with /pci, or use the VGA ROM of the display controller"});
  }
  return problems;
}

std::optional<RomSumFix> RomChecksumFix(std::span<const std::uint8_t> rom) {
  const RomFacts facts = ReadRomFacts(rom);
  // Past this test the size is at least 512 and lies within the bytes present, so the last
  // declared byte exists and size - 1 cannot wrap.
  if (facts.size == 0 || !facts.sum || *facts.sum == 0) return std::nullopt;
  RomSumFix fix;
  fix.offset = facts.size - 1;
  fix.old_value = rom[fix.offset];
  // Lowering one byte by the sum lowers the sum to 0, modulo 256: with an old byte of 02h and a
  // sum of 05h the new byte is FDh.
  fix.new_value = static_cast<std::uint8_t>(fix.old_value - *facts.sum);
  return fix;
}

}  // namespace tolvex
