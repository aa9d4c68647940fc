// Default-file mode: the fixed file (or program) each kind falls back on
// when no file follows its option word.
#include "modules/default_file_payload.h"

#include <string>

#include "base/console.h"
#include "base/status.h"
#include "base/work_file.h"
#include "modules/acpi_table.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/executable.h"
#include "modules/file_bytes.h"
#include "modules/logo_payload.h"
#include "modules/payload_archive.h"
#include "modules/payload_report.h"
#include "modules/rom_checks.h"
#include "modules/work_file_guard.h"
#include "base/work_file_names.h"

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

// The default module files, inserted as they are.
PrepareResult ReadyMadeDefault(OptionState& option, RunContext& run, const std::string& file) {
  PrepareResult result;
  FileHandle source = OpenFile(file.c_str(), "rb");
  if (!source || FileSizeOf(source.get()).value_or(0) == 0) {
    ReportNoModule(run, option);
    return result;
  }
  if (!AcceptReadyMadeModule(source.get(), file, option, run)) return result;
  PrintCombineLine(file, run);
  result.payload.module_source = std::move(source);
  result.payload.module_source_name = file;
  if (option.word_kind == kNcr || option.word_kind == kAha) {
    // Only the PCI data is needed from the default PCI ROMs; they are trusted
    // to be ROMs, so no ROM test is made.
    result.payload.rom_view = DecodeModuleFile(run, file, kDefaultRomViewBytes);
    result.payload.pci_data_offset = PciDataOffset(result.payload.rom_view);
  }
  return result;
}

// The archive just made as the module source.
PrepareResult OpenedArchive(OptionState& option, RunContext& run, const std::string& combine_name) {
  PrepareResult result;
  result.payload.module_source = OpenFile(std::string(kArchiveFile).c_str(), "rb");
  if (!result.payload.module_source) {
    ReportNoModule(run, option);
    return result;
  }
  result.payload.module_source_name = combine_name;
  PrintCombineLine(combine_name, run);
  return result;
}

// Compresses a work file under its own name and makes the archive the source.
PrepareResult CompressedDefault(OptionState& option, RunContext& run, const std::string& path,
                                const std::string& combine_name) {
  if (!CompressIntoArchive(run, path, std::nullopt)) {
    ReportNoModule(run, option);
    return PrepareResult{};
  }
  return OpenedArchive(option, run, combine_name);
}

// A work file that must hold something to be added; fails after the report.
Status HoldsBytes(OptionState& option, RunContext& run, const std::string& file) {
  const auto size = FileSizeOf(file);
  if (size && *size != 0) return Ok();
  ReportNothingToAdd(run, option, file, size ? "is empty" : "does not exist");
  return Failure();
}

// Runs the program extraction; fails (after the report) when it gave nothing.
// Without create_when_not_mz (the ACPI table) a program that is no
// executable leaves the work file as it was, and that is what goes in.
Status ExtractDefaultProgram(OptionState& option, RunContext& run, const std::string& program,
                             const std::string& work, bool create_when_not_mz) {
  switch (ExtractProgram(program, work, create_when_not_mz)) {
    case ProgramExtraction::kOpenError:
      ConsolePrintf("%s file open error !!!\n", program.c_str());
      ReportNoModule(run, option);
      return Failure();
    case ProgramExtraction::kEmpty:
      ReportNothingToAdd(run, option, program, "is empty");
      return Failure();
    case ProgramExtraction::kNotExecutable:
      if (!create_when_not_mz) return HoldsBytes(option, run, work);
      ReportNothingToAdd(run, option, program, "is not a DOS program (no MZ header)");
      return Failure();
    case ProgramExtraction::kWriteError:
      ReportNothingToAdd(run, option, work, "cannot be written");
      return Failure();
    case ProgramExtraction::kDone:
      break;
  }
  if (FileSizeOf(work).value_or(0) != 0) return Ok();
  ReportNothingToAdd(run, option, program, "holds nothing after its program header");
  return Failure();
}

PrepareResult EpaDefault(OptionState& option, RunContext& run, const std::string& program) {
  if (!ExtractDefaultProgram(option, run, program, kEpaWork, true)) return {};
  const std::vector<std::uint8_t> first = ReadFilePrefix(kEpaWork, 2);
  if (first.size() == 2 && first[0] == 'B' && first[1] == 'M') {
    PrepareResult result;
    switch (MakeLogoArchive(option, run, {kEpaWork, std::nullopt, BitmapMode::kEpa, 0})) {
      case LogoArchive::kMade:
        return OpenedArchive(option, run, kEpaWork);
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
  return CompressedDefault(option, run, kEpaWork, kEpaWork);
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
    case kCpuCode:
      if (!ExtractDefaultProgram(option, run, file, kCpuCodeWork, true)) return {};
      return CompressedDefault(option, run, kCpuCodeWork, kCpuCodeWork);
    case kHpc:
      if (!ExtractDefaultProgram(option, run, file, kHpcWork, true)) return {};
      return CompressedDefault(option, run, kHpcWork, kHpcWork);
    case kEpa:
      return EpaDefault(option, run, file);
    case kAcpi:
      return CompressedDefault(option, run, file, file);
    case kAcpiTbl:
      if (!ExtractDefaultProgram(option, run, file, kAcpiWork, false)) return {};
      if (!CombineAcpiTable(kAcpiWork, kDsdtFile)) {
        ReportNothingToAdd(run, option, kAcpiWork, "cannot be written");
        return {};
      }
      return CompressedDefault(option, run, kAcpiWork, kAcpiWork);
    case kHpm:
      return CompressedDefault(option, run, file, file);
    default:
      ReportNoModule(run, option);
      return {};
  }
}

}  // namespace tolvex
