// Default-file mode: the fixed file (or program) each kind falls back on
// when no file follows its option word.
#include "modules/default_file_payload.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/status.h"
#include "base/work_file_names.h"
#include "modules/acpi_table.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/executable.h"
#include "modules/file_bytes.h"
#include "modules/left_files.h"
#include "modules/logo_payload.h"
#include "modules/payload_archive.h"
#include "modules/payload_report.h"
#include "modules/rom_checks.h"
#include "modules/work_file_guard.h"

namespace tolvex {
namespace {

const std::string kCpuCodeWork(kCpuCodeOutput);
const std::string kEpaWork(kEpaOutput);
const std::string kAcpiWork(kAcpiTableOutput);
const std::string kHpcWork(kHpcOutput);
constexpr const char* kDsdtFile = "DSDT.AML";
constexpr std::size_t kDefaultRomViewBytes = 80;  // enough for the PCI data of the default ROMs

std::string DefaultFileOf(std::uint8_t word_kind) {
  const ModuleKind* row = KindByCode(word_kind);
  return row != nullptr ? std::string(row->default_file) : std::string();
}

// A default file's bytes; nothing when there is no such file. One that is
// there but cannot be read is a fatal stop.
std::optional<std::vector<std::uint8_t>> ReadDefaultFile(const std::string& file) {
  if (!SizeIfPresent(file)) return std::nullopt;
  return ReadWholeFile(file);
}

// The default module files, inserted as they are.
PrepareResult ReadyMadeDefault(OptionState& option, RunContext& run, const std::string& file) {
  PrepareResult result;
  std::optional<std::vector<std::uint8_t>> source = ReadDefaultFile(file);
  if (!source || source->empty()) {
    ReportNoModule(run, option);
    return result;
  }
  if (!AcceptReadyMadeModule(*source, file, option, run)) return result;
  PrintCombineLine(file, run);
  result.payload.module_source_name = file;
  if (option.word_kind == kNcr || option.word_kind == kAha) {
    // Only the PCI data is needed from the default PCI ROMs; they are trusted
    // to be ROMs, so no ROM test is made.
    result.payload.rom_view = DecodeReadyMadeModule(run, *source, file, kDefaultRomViewBytes);
    result.payload.pci_data_offset = PciDataOffset(result.payload.rom_view);
  }
  result.payload.module = std::move(source);
  return result;
}

// Compresses the data under name and makes the module the source.
PrepareResult CompressedDefault(OptionState& option, RunContext& run,
                                std::span<const std::uint8_t> data, const std::string& name) {
  PrepareResult result;
  result.payload.module = CompressPayload(run, option, data, name);
  if (!result.payload.module) {
    ReportNoModule(run, option);
    return result;
  }
  result.payload.module_source_name = name;
  PrintCombineLine(name, run);
  return result;
}

// A default file compressed as it is.
PrepareResult FileDefault(OptionState& option, RunContext& run, const std::string& file) {
  const std::optional<std::vector<std::uint8_t>> data = ReadDefaultFile(file);
  if (!data) {
    ReportNoModule(run, option);
    return {};
  }
  return CompressedDefault(option, run, *data, file);
}

// Runs the program extraction: the load image, left for the user under
// output (CPUCODE.BIN, ...). Nothing (after the report) when it gave
// nothing. Without create_when_not_mz (the ACPI table) a program that is no
// executable leaves the output file as it was, and that is what goes in.
std::optional<std::vector<std::uint8_t>> ExtractDefaultProgram(OptionState& option, RunContext& run,
                                                               const std::string& program,
                                                               const std::string& output,
                                                               bool create_when_not_mz) {
  ExtractedProgram extracted = ExtractProgram(program);
  switch (extracted.outcome) {
    case ProgramExtraction::kOpenError:
      ConsolePrintf("%s file open error !!!\n", program.c_str());
      ReportNoModule(run, option);
      return std::nullopt;
    case ProgramExtraction::kEmpty:
      ReportNothingToAdd(run, option, program, "is empty");
      return std::nullopt;
    case ProgramExtraction::kNotExecutable: {
      if (create_when_not_mz) {
        LeaveFile(run, output, {});
        ReportNothingToAdd(run, option, program, "is not a DOS program (no MZ header)");
        return std::nullopt;
      }
      std::optional<std::vector<std::uint8_t>> kept = ReadDefaultFile(output);
      if (!kept || kept->empty()) {
        ReportNothingToAdd(run, option, output, kept ? "is empty" : "does not exist");
        return std::nullopt;
      }
      return kept;
    }
    case ProgramExtraction::kDone:
      break;
  }
  LeaveFile(run, output, extracted.load_image);
  if (!extracted.load_image.empty()) return std::move(extracted.load_image);
  ReportNothingToAdd(run, option, program, "holds nothing after its program header");
  return std::nullopt;
}

PrepareResult EpaDefault(OptionState& option, RunContext& run, const std::string& program) {
  const auto extracted = ExtractDefaultProgram(option, run, program, kEpaWork, true);
  if (!extracted) return {};
  const std::vector<std::uint8_t>& data = *extracted;
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
    PrepareResult result;
    std::vector<std::uint8_t> module;
    switch (
        MakeLogoArchive(option, run, {data, kEpaWork, std::nullopt, BitmapMode::kEpa, 0}, module)) {
      case LogoArchive::kMade:
        result.payload.module = std::move(module);
        result.payload.module_source_name = kEpaWork;
        PrintCombineLine(kEpaWork, run);
        break;
      case LogoArchive::kNone:
        ReportNoModule(run, option);
        break;
      case LogoArchive::kRefused:
        break;
      case LogoArchive::kEndLoop:
        result.step = LoopStep::kEndLoop;
        break;
    }
    return result;
  }
  return CompressedDefault(option, run, data, kEpaWork);
}

}  // namespace

PrepareResult PrepareDefaultFile(OptionState& option, RunContext& run) {
  if (option.word_kind == kNoKind) option.word_kind = option.kind;
  const std::string file = DefaultFileOf(option.word_kind);
  if (!CheckNoWorkFileClash(run, option, nullptr, file)) return {};
  switch (option.word_kind) {
    case kNcr:
    case kAha:
    case kLogo:
    case kVsa:
      return ReadyMadeDefault(option, run, file);
    case kCpuCode: {
      const auto image = ExtractDefaultProgram(option, run, file, kCpuCodeWork, true);
      return image ? CompressedDefault(option, run, *image, kCpuCodeWork) : PrepareResult{};
    }
    case kHpc: {
      const auto image = ExtractDefaultProgram(option, run, file, kHpcWork, true);
      return image ? CompressedDefault(option, run, *image, kHpcWork) : PrepareResult{};
    }
    case kEpa:
      return EpaDefault(option, run, file);
    case kAcpi:
    case kHpm:
      return FileDefault(option, run, file);
    case kAcpiTbl: {
      auto table = ExtractDefaultProgram(option, run, file, kAcpiWork, false);
      if (!table) return {};
      std::vector<std::uint8_t> combined = CombineAcpiTable(std::move(*table), kDsdtFile);
      LeaveFile(run, kAcpiWork, combined);
      return CompressedDefault(option, run, combined, kAcpiWork);
    }
    default:
      ReportNoModule(run, option);
      return {};
  }
}

}  // namespace tolvex
