#include "modules/prepare_payload.h"

#include <optional>
#include <string>

#include "base/console.h"
#include "base/slot_kinds.h"
#include "base/work_file.h"
#include "base/work_file_names.h"
#include "image/chain.h"
#include "lzh/module_header.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/convert/convert_text.h"
#include "modules/default_file_payload.h"
#include "modules/executable.h"
#include "modules/file_bytes.h"
#include "modules/logo_payload.h"
#include "modules/payload_archive.h"
#include "modules/payload_form.h"
#include "modules/payload_report.h"
#include "modules/picture_modules.h"
#include "modules/ready_made_module.h"
#include "modules/rom_checks.h"
#include "modules/rom_payload.h"
#include "modules/work_file_guard.h"
#include "pictures/decode_picture.h"

namespace tolvex {
namespace {

enum class ArchiveResult { kMade, kNone, kReported, kEndLoop };

ArchiveResult Made(const Status& compressed) {
  return compressed ? ArchiveResult::kMade : ArchiveResult::kNone;
}

ArchiveResult FromLogo(LogoArchive made) {
  switch (made) {
    case LogoArchive::kMade:
      return ArchiveResult::kMade;
    case LogoArchive::kRefused:
      return ArchiveResult::kReported;
    case LogoArchive::kEndLoop:
      return ArchiveResult::kEndLoop;
    case LogoArchive::kNone:
      break;
  }
  return ArchiveResult::kNone;
}

// Converts or strips the given file as its kind and form ask, and compresses
// the result with the file's own name as the stored name. A ROM whose sum
// was corrected is compressed from its corrected copy at source.
ArchiveResult MakeArchive(const OptionState& option, RunContext& run, PayloadForm form,
                          const std::string& source) {
  const std::string& name = option.rom_file_name;
  if (option.kind == kMib) {
    const WorkFile doc{std::string(kTextWorkFile)};
    if (const Status converted = ConvertText(name, doc.path()); !converted) {
      ConsoleHighlightf("%s: %s", name.c_str(), converted.reason.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return ArchiveResult::kReported;
    }
    return Made(CompressIntoArchive(run, doc.path(), name));
  }
  if (option.kind == kOrvFlash) return Made(CompressIntoArchive(run, name, name));
  switch (form) {
    case PayloadForm::kBitmap: {
      const bool epa = option.kind == kEpa || option.kind == kEpa1;
      const std::uint8_t options =
          epa ? static_cast<std::uint8_t>(run.layout.logo_options & ~1u) : run.layout.logo_options;
      return FromLogo(MakeLogoArchive(
          option, run, {name, name, epa ? BitmapMode::kEpa : BitmapMode::kLogo, options}));
    }
    case PayloadForm::kExecutable: {
      // The stripped copy is compressed under the user's file name; the
      // user's file itself is never renamed or touched.
      const WorkFile stripped{std::string(kStrippedFile)};
      if (!StripExecutableHeader(name, stripped.path())) return ArchiveResult::kNone;
      if (FileSizeOf(stripped.path()).value_or(0) == 0) {
        ReportNothingToAdd(run, option, name, "holds nothing after its program header");
        return ArchiveResult::kReported;
      }
      return Made(CompressIntoArchive(run, stripped.path(), name));
    }
    case PayloadForm::kReadyModule:
    case PayloadForm::kOther:
      break;
  }
  return Made(CompressIntoArchive(run, source, name));
}

PrepareResult EndLoop() {
  PrepareResult result;
  result.step = LoopStep::kEndLoop;
  return result;
}

PrepareResult PrepareGivenFile(OptionState& option, RunContext& run) {
  PrepareResult result;
  Payload& payload = result.payload;
  const std::string name = option.rom_file_name;
  payload.module_source_name = name;
  const std::vector<std::uint8_t> first = ReadPrefix(option.input_file.get(), kRecognitionBytes);

  if (option.kind == kBtVga) {
    if (!PassesBootVgaRomTest(first)) {
      ConsoleHighlight("The ROM Not VGA BIOS\n");
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return EndLoop();
    }
    payload.boot_block_rom_length = DeclaredRomLength(first);
    const std::optional<RomSumFix> fix =
        CheckAddedRom(run, option.input_file.get(), name, SlotKind::kVga);
    payload.module_source =
        fix ? FixedCopy(option.input_file.get(), *fix) : std::move(option.input_file);
    if (!payload.module_source) {
      ConsoleHighlightf("%s: the corrected copy cannot be made", name.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
    }
    return result;
  }

  if (!CheckNoWorkFileClash(run, option, option.input_file.get(), name)) return result;
  // An empty text is an empty document, which is added; any other empty
  // file has nothing to add.
  if (FileSizeOf(option.input_file.get()).value_or(0) == 0 && option.kind != kMib) {
    ReportNothingToAdd(run, option, name, "is empty");
    return result;
  }

  PayloadForm form = RecognizePayload(first);
  // A PNG, JPEG or GIF given to a picture kind is a picture like a BMP.
  if (form == PayloadForm::kOther && FamilyOfModuleId(option.module_id) != PictureFamily::kNone &&
      LooksLikePicture(first))
    form = PayloadForm::kBitmap;
  const bool ready_made =
      form == PayloadForm::kReadyModule && option.kind != kMib && option.kind != kOrvFlash;
  const auto slots = SlotRangeOfKind(option.kind);
  // An option ROM file is checked before it is compressed; a corrected copy
  // takes its place.
  std::string source = name;
  std::optional<WorkFile> fixed_copy;
  if (slots && form == PayloadForm::kOther && PassesOptionRomTest(first)) {
    if (const auto fix = CheckAddedRom(run, option.input_file.get(), name, slots->kind)) {
      fixed_copy.emplace(std::string(kStrippedFile));
      if (const Status written = WriteFixedCopy(name, *fix, fixed_copy->path()); !written) {
        ConsoleHighlightf("%s: the corrected copy cannot be made: %s", name.c_str(),
                          written.reason.c_str());
        ConsoleWrite("\n");
        RecordFailure(run, option.kind);
        return result;
      }
      source = fixed_copy->path();
    }
  }
  if (ready_made) {
    if (!AcceptReadyMadeModule(option.input_file.get(), name, option, run)) return result;
    PrintCombineLine(name, run);
    payload.module_source = std::move(option.input_file);
  } else {
    option.input_file.reset();
    if (name.size() > kMaxStoredName) {
      ConsoleHighlightf("%s: the file name is longer than a module can store (%zu characters)",
                        name.c_str(), kMaxStoredName);
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return result;
    }
    const ArchiveResult made = MakeArchive(option, run, form, source);
    if (made == ArchiveResult::kEndLoop) return EndLoop();
    if (made == ArchiveResult::kReported) return result;
    if (made == ArchiveResult::kMade)
      payload.module_source = OpenFile(std::string(kArchiveFile).c_str(), "rb");
    if (!payload.module_source) {
      ReportNoModule(run, option);
      return result;
    }
  }

  if (!slots) return result;
  // The ROM view: the ROM as it is added, or for a ready-made module the
  // ROM inside.
  std::vector<std::uint8_t> rom =
      ready_made ? DecodeModuleFile(run, name, kRomViewMax) : ReadFilePrefix(source, kRomViewMax);
  if (!PassesOptionRomTest(rom) || (slots->kind == SlotKind::kIsa && !IsaSumHolds(rom))) {
    ConsoleHighlightf("CAUTION: %s file is not BIOS ROM", name.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return EndLoop();
  }
  payload.pci_data_offset = PciDataOffset(rom);
  payload.rom_view = std::move(rom);
  return result;
}

}  // namespace

PrepareResult PreparePayload(OptionState& option, RunContext& run) {
  if (option.default_file_mode) return PrepareDefaultFile(option, run);
  return PrepareGivenFile(option, run);
}

}  // namespace tolvex
