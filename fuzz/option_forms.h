// The input form of fuzz-option, shared by the target and the programs that
// make its seeds: the long options, the menu answer, up to kMaxOptions
// options of the tool (each with the bytes of its file when it takes one),
// then the image.
//
//   byte 0   the long options, one bit each (kLong... below)
//   byte 1   the menu answer: index into kAnswers (low 7 bits); the top bit
//            picks --epa-form's value
//   byte 2   the number of options less one (modulo kMaxOptions, low 7
//            bits); the top bit (kErasedRunsImage): the image is in the
//            erased-run form (fuzz/support/image_input.h)
//   then per option: its index into kOptionForms (modulo their number), and
//            for a form with a file two bytes (little endian) of its length
//            and the file's bytes
//   then the image, byte for byte, erased flash after it (or in the
//   erased-run form).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/image_input.h"

namespace tolvex::fuzz {

// What an option asks of the image's module chain.
enum class Use {
  kAdd,              // one module of the form's kind in, replacing its kind/ID
  kRelease,          // one module of the form's kind out
  kExtract,          // nothing changes
  kList,             // nothing changes
  kBootVga,          // the boot block, not the chain
  kMicrocodeAdd,     // the microcode module rebuilt (run alone)
  kMicrocodeRemove,  // the same
};

struct OptionForm {
  const char* name;  // for the seeds' recipes
  Use use;
  const char* word;       // the option word; for the microcode forms the long option
  const char* parameter;  // the word between option word and file ("/other"'s ID), or ""
  bool file;              // the input carries the bytes of a file for it
  // The add reads this default file (written with the option's bytes)
  // instead of a file named on the command line; nullptr: none.
  const char* default_file;
  const char* address;      // the ISA address after the file, or ""
  std::uint16_t module_id;  // the kind's ID (the first of a slot range)
};

inline constexpr auto kOptionForms = std::to_array<OptionForm>({
    {"add-vga", Use::kAdd, "/vga", "", true, nullptr, "", 0x4080},
    {"add-pci", Use::kAdd, "/pci", "", true, nullptr, "", 0x4086},
    {"add-isa", Use::kAdd, "/isa", "", true, nullptr, "", 0x40A0},
    {"add-isa-address", Use::kAdd, "/isa", "", true, nullptr, "D000", 0x40A0},
    {"add-logo", Use::kAdd, "/logo", "", true, nullptr, "", 0x4000},
    {"add-epa", Use::kAdd, "/epa", "", true, nullptr, "", 0x4002},
    {"add-mib", Use::kAdd, "/mib", "", true, nullptr, "", 0x400F},
    {"add-cpucode", Use::kAdd, "/cpucode", "", true, nullptr, "", 0x4001},
    {"add-acpi", Use::kAdd, "/acpi", "", true, nullptr, "", 0x4003},
    {"add-acpitbl", Use::kAdd, "/acpitbl", "", true, nullptr, "", 0x4003},
    {"add-oem0", Use::kAdd, "/oem0", "", true, nullptr, "", 0x4012},
    {"add-other", Use::kAdd, "/other", "4012:0", true, nullptr, "", 0x4012},
    {"add-boot-vga", Use::kBootVga, "/btvga", "", true, nullptr, "", 0},
    {"add-logo1", Use::kAdd, "/logo1", "", true, nullptr, "", 0x4011},
    {"add-epa1", Use::kAdd, "/epa1", "", true, nullptr, "", 0x4010},
    {"add-fnt0", Use::kAdd, "/fnt0", "", true, nullptr, "", 0x4008},
    {"add-hpm", Use::kAdd, "/hpm", "", true, nullptr, "", 0x4005},
    {"add-ncr", Use::kAdd, "/ncr", "", true, nullptr, "", 0x4086},
    // The default files of the kinds that have one.
    {"default-cpucode", Use::kAdd, "/cpucode", "", true, "CPUCODE.EXE", "", 0x4001},
    {"default-epa", Use::kAdd, "/epa", "", true, "ORVANEPA.EXE", "", 0x4002},
    {"default-acpi", Use::kAdd, "/acpi", "", true, "ACPITBL.BIN", "", 0x4003},
    {"default-acpitbl", Use::kAdd, "/acpitbl", "", true, "ACPITBL.EXE", "", 0x4003},
    {"default-hpm", Use::kAdd, "/hpm", "", true, "SMI.BIN", "", 0x4005},
    {"default-hpc", Use::kAdd, "/hpc", "", true, "HPM.EXE", "", 0x4006},
    {"default-logo", Use::kAdd, "/logo", "", true, "i:\\eprom\\D4LOGO.BMP", "", 0x4000},
    {"default-ncr", Use::kAdd, "/ncr", "", true, "i:\\eprom\\ncr307.rom", "", 0x4086},
    {"default-vsa", Use::kAdd, "/vsa", "", true, "i:\\eprom\\vsa66.bin", "", 0x4004},
    {"release-vga", Use::kRelease, "/vga", "", false, nullptr, "", 0x4080},
    {"release-pci", Use::kRelease, "/pci", "", false, nullptr, "", 0x4086},
    {"release-isa", Use::kRelease, "/isa", "", false, nullptr, "", 0x40A0},
    {"release-logo", Use::kRelease, "/logo", "", false, nullptr, "", 0x4000},
    {"release-oem0", Use::kRelease, "/oem0", "", false, nullptr, "", 0x4012},
    {"release-cpucode", Use::kRelease, "/cpucode", "", false, nullptr, "", 0x4001},
    {"release-epa", Use::kRelease, "/epa", "", false, nullptr, "", 0x4002},
    {"release-acpi", Use::kRelease, "/acpi", "", false, nullptr, "", 0x4003},
    {"release-mib", Use::kRelease, "/mib", "", false, nullptr, "", 0x400F},
    {"release-other", Use::kRelease, "/other", "4012:0", false, nullptr, "", 0x4012},
    {"release-other-bios", Use::kRelease, "/other", "5000:0", false, nullptr, "", 0x5000},
    {"release-ros", Use::kRelease, "/ros", "", false, nullptr, "", 0x4028},
    {"extract-vga", Use::kExtract, "/vga", "", false, nullptr, "", 0x4080},
    {"extract-pci", Use::kExtract, "/pci", "", false, nullptr, "", 0x4086},
    {"extract-isa", Use::kExtract, "/isa", "", false, nullptr, "", 0x40A0},
    {"extract-logo", Use::kExtract, "/logo", "", false, nullptr, "", 0x4000},
    {"extract-cpucode", Use::kExtract, "/cpucode", "", false, nullptr, "", 0x4001},
    {"extract-oem0", Use::kExtract, "/oem0", "", false, nullptr, "", 0x4012},
    {"extract-epa", Use::kExtract, "/epa", "", false, nullptr, "", 0x4002},
    {"extract-mib", Use::kExtract, "/mib", "", false, nullptr, "", 0x400F},
    {"list", Use::kList, "/D", "", false, nullptr, "", 0},
    // The file of a remove is its selector: the CPUID (bytes 0-3), and the
    // flags (byte 4) when there is a fifth byte.
    {"microcode-add", Use::kMicrocodeAdd, "--microcode-add", "", true, nullptr, "", 0x4001},
    {"microcode-remove", Use::kMicrocodeRemove, "--microcode-remove", "", true, nullptr, "",
     0x4001},
    {"add-vsa", Use::kAdd, "/vsa", "", true, nullptr, "", 0x4004},
    {"add-orvflash", Use::kAdd, "/orvflash", "", true, nullptr, "", 0x4026},
    {"add-ros", Use::kAdd, "/ros", "", true, nullptr, "", 0x4028},
});

// Bits of byte 0.
inline constexpr std::uint8_t kLongDryRun = 1 << 0;
inline constexpr std::uint8_t kLongFixRomChecksum = 1 << 1;
inline constexpr std::uint8_t kLongForce = 1 << 2;
inline constexpr std::uint8_t kLongSlot = 1 << 3;  // --slot with the menu answer
inline constexpr std::uint8_t kLongJson = 1 << 4;
inline constexpr std::uint8_t kLongOutput = 1 << 5;
inline constexpr std::uint8_t kLongLogoSignature = 1 << 6;
inline constexpr std::uint8_t kLongEpaForm = 1 << 7;

// Bit of byte 2.
inline constexpr std::uint8_t kErasedRunsImage = 1 << 7;

// Menu answers: slot characters, then bad ones.
inline constexpr std::string_view kAnswers = "123456ABCDEFZ0";
inline constexpr std::size_t kMaxOptions = 4;
// A file's bytes are cut to this: enough to fill the encoder's block buffer
// and to hold a ROM view, while the compression of an add stays short.
inline constexpr std::size_t kMaxFileBytes = 0x6000;

inline std::size_t FormIndex(std::string_view name) {
  for (std::size_t i = 0; i < kOptionForms.size(); ++i)
    if (kOptionForms[i].name == name) return i;
  return kOptionForms.size();  // not a form: a recipe's mistake, caught by its caller
}

// An input of that form, its image in the erased-run form; options are
// pairs of a form's name and its file.
inline std::vector<std::uint8_t> EncodeInput(
    std::uint8_t long_options, char answer,
    const std::vector<std::pair<std::string_view, std::vector<std::uint8_t>>>& options,
    std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> input = {
      long_options, static_cast<std::uint8_t>(kAnswers.find(answer) & 0x7F),
      static_cast<std::uint8_t>((options.size() - 1) | kErasedRunsImage)};
  for (const auto& [name, file] : options) {
    const std::size_t index = FormIndex(name);
    input.push_back(static_cast<std::uint8_t>(index));
    if (index < kOptionForms.size() && !kOptionForms[index].file) continue;
    input.push_back(static_cast<std::uint8_t>(file.size()));
    input.push_back(static_cast<std::uint8_t>(file.size() >> 8));
    input.insert(input.end(), file.begin(), file.end());
  }
  const std::vector<std::uint8_t> form = EncodeErasedRuns(image);
  // A seed must hold the image it was made of.
  std::vector<std::uint8_t> back;
  ImageFromErasedRunsInput(form, back);
  if (back != ImageFromInput(image))
    throw std::logic_error("the erased-run form does not give the image back");
  input.insert(input.end(), form.begin(), form.end());
  return input;
}

}  // namespace tolvex::fuzz
