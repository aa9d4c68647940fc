#include "modules/logo_payload.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/console.h"
#include "base/work_file.h"
#include "modules/convert/convert_cells.h"
#include "modules/payload_archive.h"
#include "modules/picture_modules.h"
#include "modules/work_files.h"

namespace tolvex {
namespace {

constexpr std::string_view kFormCells = "cells";
constexpr std::string_view kFormBitmap = "bitmap";

bool IsBitmapForm(PictureForm form) {
  return form == PictureForm::kBitmap16 || form == PictureForm::kBitmap256;
}

// A forced signature, else that of the first LogoBitmap of the chain.
std::string ChooseSignature(const RunContext& run, const std::vector<PictureModule>& pictures) {
  if (!run.forced_logo_signature.empty()) return run.forced_logo_signature;
  for (const PictureModule& p : pictures)
    if (IsBitmapForm(p.shape.form))
      return std::string(p.shape.signature.begin(), p.shape.signature.end());
  return std::string(kDefaultLogoSignature);
}

// The picture the new one stands beside: the module it replaces when that
// is of the wanted forms, else the first of its family.
const PictureModule* OwnPicture(const std::vector<PictureModule>& pictures, std::uint16_t module_id,
                                bool (*wanted)(PictureForm)) {
  const PictureFamily family = FamilyOfModuleId(module_id);
  const PictureModule* first = nullptr;
  for (const PictureModule& p : pictures) {
    if (!wanted(p.shape.form) || FamilyOfModuleId(p.module_id) != family) continue;
    if (p.module_id == module_id) return &p;
    if (first == nullptr) first = &p;
  }
  return first;
}

bool IsCellForm(PictureForm form) { return form == PictureForm::kCells; }

LogoArchive Compress(RunContext& run, const WorkFile& file, const BitmapSource& source) {
  return CompressIntoArchive(run, file.path(), source.stored_name) ? LogoArchive::kMade
                                                                   : LogoArchive::kNone;
}

LogoArchive MakeCellArchive(const OptionState& option, RunContext& run, const BitmapSource& source,
                            const PictureModule* own) {
  // The emblem the BIOS draws on its boot screen stays the image's own.
  std::array<std::uint8_t, kEmblemBytes> emblem{};
  if (own != nullptr) {
    std::copy_n(own->emblem.begin(), kEmblemBytes, emblem.begin());
  } else {
    ConsolePrintf(
        "Notice: the image holds no text-cell EPA logo; %s gets no boot screen emblem\n",
        option.rom_file_name.empty() ? source.path.c_str() : option.rom_file_name.c_str());
  }
  const WorkFile cells{std::string(kBitmapWorkFile)};
  const CellConversion conversion = ConvertBitmapToCells(source.path, cells.path(), emblem);
  if (!conversion.converted) return LogoArchive::kEndLoop;
  if (conversion.approximated != 0)
    ConsolePrintf(
        "Notice: %zu of %zu text cells hold colours a cell cannot show together and"
        " were approximated\n",
        conversion.approximated, conversion.cells);
  return Compress(run, cells, source);
}

}  // namespace

LogoArchive MakeLogoArchive(const OptionState& option, RunContext& run,
                            const BitmapSource& source) {
  const std::vector<PictureModule> pictures = ReadPictureModules(run);
  const PictureFamily family = FamilyOfModuleId(option.module_id);

  if (family == PictureFamily::kEpa) {
    const PictureModule* cells = OwnPicture(pictures, option.module_id, IsCellForm);
    const bool use_cells = run.forced_epa_form == kFormCells ||
                           (run.forced_epa_form != kFormBitmap && cells != nullptr);
    if (use_cells) return MakeCellArchive(option, run, source, cells);
  }

  // A 256-colour logo beside 16-colour ones is drawn as stripes.
  if (family != PictureFamily::kNone) {
    const PictureModule* own = OwnPicture(pictures, option.module_id, IsBitmapForm);
    if (own != nullptr && own->shape.form == PictureForm::kBitmap16 &&
        BmpBitsPerPixel(source.path) == 8) {
      ConsoleHighlightf(
          "%s has 256 colours, but the logos of %s are 16-colour pictures; make a 16-colour BMP,"
          " for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp",
          option.rom_file_name.empty() ? source.path.c_str() : option.rom_file_name.c_str(),
          run.image_name.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return LogoArchive::kRefused;
    }
  }

  const WorkFile logo{std::string(kBitmapWorkFile)};
  if (!ConvertBitmap(source.path, logo.path(), source.mode, source.options,
                     ChooseSignature(run, pictures)))
    return LogoArchive::kEndLoop;
  return Compress(run, logo, source);
}

}  // namespace tolvex
