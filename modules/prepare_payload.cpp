#include "modules/prepare_payload.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/slot_kinds.h"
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

// kNone leaves the report to the caller; kReported means the message and the count are already
// done, so a second report would count the failure twice. kEndLoop also stops the option loop.
enum class ArchiveResult { kMade, kNone, kReported, kEndLoop };

ArchiveResult Made(std::optional<std::vector<std::uint8_t>> compressed,
                   std::vector<std::uint8_t>& module) {
  if (!compressed) return ArchiveResult::kNone;
  module = std::move(*compressed);
  return ArchiveResult::kMade;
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

// Converts or strips the file's bytes as its kind and form ask, and
// compresses the result with the file's own name as the stored name. A ROM
// whose sum was corrected is compressed from its corrected copy, source.
ArchiveResult MakeModule(const OptionState& option, RunContext& run, PayloadForm form,
                         std::span<const std::uint8_t> file, std::span<const std::uint8_t> source,
                         std::vector<std::uint8_t>& module) {
  const std::string& name = option.rom_file_name;
  if (option.kind == kMib) {
    std::vector<std::uint8_t> document;
    if (const Status converted = ConvertText(file, document); !converted) {
      ConsoleHighlightf("%s: %s", name.c_str(), converted.reason.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return ArchiveResult::kReported;
    }
    return Made(CompressPayload(run, option, document, name), module);
  }
  if (option.kind == kOrvFlash) return Made(CompressPayload(run, option, file, name), module);
  switch (form) {
    case PayloadForm::kBitmap: {
      const bool epa = option.kind == kEpa || option.kind == kEpa1;
      const std::uint8_t options =
          epa ? static_cast<std::uint8_t>(run.layout.logo_options & ~1u) : run.layout.logo_options;
      return FromLogo(MakeLogoArchive(
          option, run, {file, name, name, epa ? BitmapMode::kEpa : BitmapMode::kLogo, options},
          module));
    }
    case PayloadForm::kExecutable: {
      // What follows the program header goes in, under the user's file name.
      const std::span<const std::uint8_t> load_image = LoadImage(file);
      if (load_image.empty()) {
        ReportNothingToAdd(run, option, name, "holds nothing after its program header");
        return ArchiveResult::kReported;
      }
      return Made(CompressPayload(run, option, load_image, name), module);
    }
    case PayloadForm::kReadyModule:
    case PayloadForm::kOther:
      break;
  }
  return Made(CompressPayload(run, option, source, name), module);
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
  const std::vector<std::uint8_t> file = ReadWholeStream(option.input_file.get(), name);
  const std::span<const std::uint8_t> first =
      std::span(file).first(std::min(file.size(), kRecognitionBytes));

  if (option.kind == kBtVga) {
    if (!PassesBootVgaRomTest(first)) {
      ConsoleHighlight("The ROM Not VGA BIOS\n");
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return EndLoop();
    }
    payload.boot_block_rom_length = DeclaredRomLength(first);
    const std::optional<RomSumFix> fix = CheckAddedRom(run, file, name, SlotKind::kVga);
    payload.module = fix ? FixedCopy(file, *fix) : file;
    return result;
  }

  if (!CheckNoWorkFileClash(run, option, option.input_file.get(), name)) return result;
  option.input_file.reset();
  // An empty text is an empty document, which is added; any other empty
  // file has nothing to add.
  if (file.empty() && option.kind != kMib) {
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
  std::vector<std::uint8_t> fixed_copy;
  std::span<const std::uint8_t> source = file;
  if (slots && form == PayloadForm::kOther && PassesOptionRomTest(first)) {
    if (const auto fix = CheckAddedRom(run, file, name, slots->kind)) {
      fixed_copy = FixedCopy(file, *fix);
      source = fixed_copy;
    }
  }
  if (ready_made) {
    if (!AcceptReadyMadeModule(file, name, option, run)) return result;
    PrintCombineLine(name, run);
    payload.module = file;
  } else {
    if (name.size() > kMaxStoredName) {
      ConsoleHighlightf("%s: the file name is longer than a module can store (%zu characters)",
                        name.c_str(), kMaxStoredName);
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return result;
    }
    std::vector<std::uint8_t> module;
    const ArchiveResult made = MakeModule(option, run, form, file, source, module);
    if (made == ArchiveResult::kEndLoop) return EndLoop();
    if (made == ArchiveResult::kReported) return result;
    if (made == ArchiveResult::kMade) payload.module = std::move(module);
    if (!payload.module) {
      ReportNoModule(run, option);
      return result;
    }
  }

  if (!slots) return result;
  // The ROM view: the ROM as it is added, or for a ready-made module the
  // ROM inside.
  std::vector<std::uint8_t> rom =
      ready_made
          ? DecodeReadyMadeModule(run, file, name, kRomViewMax)
          : std::vector<std::uint8_t>(
                source.begin(),
                source.begin() + static_cast<std::ptrdiff_t>(std::min(source.size(), kRomViewMax)));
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
