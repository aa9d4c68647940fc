#include "modules/logo_payload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/console.h"
#include "modules/board_code.h"
#include "modules/convert/bmp_header.h"
#include "modules/convert/cell_fit.h"
#include "modules/convert/convert_cells.h"
#include "modules/convert/tagged_bmp.h"
#include "modules/logo_board_checks.h"
#include "modules/logo_preview.h"
#include "modules/payload_archive.h"
#include "modules/picture_modules.h"
#include "modules/picture_payload.h"
#include "pictures/decode_picture.h"
#include "pictures/fit.h"

namespace tolvex {
namespace {

constexpr std::string_view kFormCells = "cells";
constexpr std::string_view kFormBitmap = "bitmap";
// What the messages offer: ImageMagick's palette BMP with plain rows.
constexpr const char* kUsableBmpRecipe =
    "convert in.png -type Palette -colors 16 -compress None BMP3:out.bmp";

bool IsBitmapForm(PictureForm form) {
  return form == PictureForm::kBitmap16 || form == PictureForm::kBitmap256;
}

bool IsLogoForm(PictureForm form) { return IsBitmapForm(form) || form == PictureForm::kTaggedBmp; }

// The name the user gave, or the file a default program's picture is kept as.
const char* ShownName(const OptionState& option, const BitmapSource& source) {
  return option.rom_file_name.empty() ? source.name.c_str() : option.rom_file_name.c_str();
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

LogoArchive Compress(const OptionState& option, RunContext& run, std::span<const std::uint8_t> logo,
                     const BitmapSource& source, std::vector<std::uint8_t>& module) {
  if (!run.preview_path.empty()) WriteLogoPreview(option, run, logo);
  auto made = CompressPayload(run, option, logo,
                              source.stored_name.value_or(std::string(kConvertedPictureName)));
  if (!made) return LogoArchive::kNone;
  module = std::move(*made);
  return LogoArchive::kMade;
}

// A picture that cannot be made into a logo fails the option, with what it
// is and how to make one that can.
LogoArchive RefuseBmp(const OptionState& option, RunContext& run, const BitmapSource& source,
                      const BmpReadResult& read) {
  const char* name = ShownName(option, source);
  if (read.check == BmpCheck::kUnsupportedDepth) {
    ConsoleWrite(kUnsupportedDepthMessage);
    ConsoleHighlightf(
        "%s has %u bits per pixel; a logo is made of a BMP of 4 or 8 (16 or 256 colours), for"
        " example: %s (without -type Palette, convert can write 24 or 32 bits per pixel)",
        name, static_cast<unsigned>(read.info.bits_per_pixel), kUsableBmpRecipe);
  } else if (read.compression != 0) {
    ConsolePrintf(" !! BMP %s !!\n", read.problem.c_str());
    ConsoleHighlightf(
        "%s has compressed rows; make one with plain rows: ImageMagick writes run-length rows for"
        " some palette BMPs unless given -compress None, as in: %s",
        name, kUsableBmpRecipe);
  } else {
    ConsolePrintf(" !! BMP %s !!\n", read.problem.c_str());
    ConsoleHighlightf(
        "%s is no BMP a logo can be made of; make a BMP of 16 or 256 colours, for"
        " example: %s",
        name, kUsableBmpRecipe);
  }
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
  return LogoArchive::kEndLoop;
}

// What a module that is no picture of a known form holds, for the refusal.
std::string DescribeForm(const PictureModule& p) {
  if (p.option_rom) return "holds an option ROM (55 AA), not a picture";
  if (p.shape.form == PictureForm::kEmblemOnly)
    return "holds only the boot screen emblem (" + std::to_string(p.size) + " bytes), no picture";
  return "holds a picture of a form tolvex does not know (" + std::to_string(p.size) + " bytes)";
}

// A module the add would replace that tolvex cannot write a picture in: its
// BIOS may draw nothing in its place, so it stays unless forced.
bool RefuseReplacing(const OptionState& option, RunContext& run, const BitmapSource& source,
                     const std::vector<PictureModule>& pictures) {
  if (run.force) return false;
  for (const PictureModule& p : pictures) {
    // A LogoBitmap whose size no longer fits is damaged, not foreign.
    if (p.module_id != option.module_id || IsDrawableForm(p.shape.form) || p.logo_signature)
      continue;
    ConsoleHighlightf(
        "%s: the module %04Xh at %05Xh %s; a picture in its place may be one its BIOS cannot draw,"
        " so %s is not added (--force adds it all the same)",
        run.image_name.c_str(), static_cast<unsigned>(p.module_id), static_cast<unsigned>(p.offset),
        DescribeForm(p).c_str(), ShownName(option, source));
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return true;
  }
  return false;
}

// The emblem the BIOS draws on its boot screen stays the image's own.
std::array<std::uint8_t, kEmblemBytes> EmblemOf(const OptionState& option,
                                                const BitmapSource& source,
                                                const PictureModule* own) {
  std::array<std::uint8_t, kEmblemBytes> emblem{};
  if (own != nullptr) {
    std::copy_n(own->emblem.begin(), kEmblemBytes, emblem.begin());
  } else {
    ConsolePrintf("Notice: the image holds no text-cell EPA logo; %s gets no boot screen emblem\n",
                  ShownName(option, source));
  }
  return emblem;
}

void ReportApproximatedCells(std::size_t approximated, std::size_t cells) {
  if (approximated != 0)
    ConsolePrintf(
        "Notice: %zu of %zu text cells hold colours a cell cannot show together and"
        " were approximated\n",
        approximated, cells);
}

LogoArchive MakeCellArchive(const OptionState& option, RunContext& run, const BitmapSource& source,
                            const PictureModule* own, std::vector<std::uint8_t>& module) {
  const std::array<std::uint8_t, kEmblemBytes> emblem = EmblemOf(option, source, own);
  std::vector<std::uint8_t> cells;
  const CellConversion conversion = ConvertBitmapToCells(source.bmp, cells, emblem);
  if (!conversion.converted) {
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  ReportApproximatedCells(conversion.approximated, conversion.cells);
  return Compress(option, run, cells, source, module);
}

// The board's own BMP form: the picture as an 8-bit BMP with the image's tag.
LogoArchive MakeTaggedBmpArchive(const OptionState& option, RunContext& run,
                                 const BitmapSource& source, const TaggedBmpLayout& own,
                                 std::vector<std::uint8_t>& module) {
  std::vector<std::uint8_t> logo;
  const BmpReadResult read = ReadBmpBytes(source.bmp);
  TaggedBmpConversion written{Failure(read.problem)};
  if (read.check == BmpCheck::kOk) written = WriteTaggedBmp(source.bmp, read.info, logo, own);
  if (!written.status) {
    ConsolePrintf(" !! BMP %s !!\n", written.status.reason.c_str());
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  ConsolePrintf(
      "Notice: the logos of %s are 256-colour BMPs with the tag %02Xh %02Xh; %s is"
      " written in that form\n",
      run.image_name.c_str(), own.tag[0], own.tag[1], ShownName(option, source));
  return Compress(option, run, logo, source, module);
}

// The picture the new one stands beside, and the form and size it takes.
struct LogoChoice {
  LogoTarget target;
  const PictureModule* cells = nullptr;  // the image's own text-cell logo of the family
  const PictureModule* own = nullptr;    // its own bitmap logo of the family
};

constexpr std::uint32_t kScreenWidth = 640, kScreenHeight = 480;
constexpr std::uint32_t kEpaWidth = 136, kEpaHeight = 126;

// A board that keeps a picture of the family as text cells draws that
// family as cells: the EPA logo (unless --epa-form says otherwise), and
// the full-screen logo where the board keeps no bitmap of it.
LogoChoice ChooseLogoForm(const OptionState& option, const RunContext& run,
                          const BitmapSource& source, const std::vector<PictureModule>& pictures) {
  LogoChoice choice;
  const PictureFamily family = FamilyOfModuleId(option.module_id);
  const bool epa = family == PictureFamily::kEpa || source.mode == BitmapMode::kEpa;
  choice.target =
      epa ? LogoTarget{LogoTarget::Form::kBitmap16, kEpaWidth, kEpaHeight, false}
          : LogoTarget{LogoTarget::Form::kBitmap256, kScreenWidth, kScreenHeight, false};
  if (family == PictureFamily::kNone) return choice;
  choice.cells = OwnPicture(pictures, option.module_id, IsCellForm);
  choice.own = OwnPicture(pictures, option.module_id, IsLogoForm);
  const bool use_cells = family == PictureFamily::kEpa
                             ? run.forced_epa_form == kFormCells ||
                                   (run.forced_epa_form != kFormBitmap && choice.cells != nullptr)
                             : choice.cells != nullptr && choice.own == nullptr;
  if (use_cells) {
    choice.target = {LogoTarget::Form::kCells, kEpaWidth, kEpaHeight, false};
    if (choice.cells != nullptr)
      choice.target = {LogoTarget::Form::kCells,
                       static_cast<std::uint32_t>(choice.cells->shape.width * kCellWidth),
                       static_cast<std::uint32_t>(choice.cells->shape.height * kCellHeight), true};
    return choice;
  }
  if (choice.own != nullptr) {
    const PictureShape& shape = choice.own->shape;
    const LogoTarget::Form form = choice.own->bmp_layout ? LogoTarget::Form::kTaggedBmp
                                  : shape.form == PictureForm::kBitmap16
                                      ? LogoTarget::Form::kBitmap16
                                      : LogoTarget::Form::kBitmap256;
    choice.target = {form, shape.width, shape.height, true};
  }
  return choice;
}

LogoArchive ConvertToLogoBitmap(const OptionState& option, RunContext& run,
                                const BitmapSource& source, std::span<const std::uint8_t> bmp,
                                const std::vector<PictureModule>& pictures,
                                std::vector<std::uint8_t>& module) {
  std::vector<std::uint8_t> logo;
  if (!ConvertBitmap(bmp, ShownName(option, source), logo, source.mode, source.options,
                     ChooseSignature(run, pictures))) {
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  return Compress(option, run, logo, source, module);
}

LogoArchive RefusePicture(const OptionState& option, RunContext& run, const BitmapSource& source,
                          const std::string& why) {
  ConsoleHighlightf("%s: %s", ShownName(option, source), why.c_str());
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
  return LogoArchive::kEndLoop;
}

// Any picture: decoded, fitted when asked, and put into the form the
// board's own logo has, in the colours that keep it closest.
LogoArchive MakePictureArchive(const OptionState& option, RunContext& run,
                               const BitmapSource& source,
                               const std::vector<PictureModule>& pictures, const LogoChoice& choice,
                               std::vector<std::uint8_t>& module) {
  PictureRead read = DecodePicture(source.bmp);
  if (!read.status)
    return RefusePicture(option, run, source, "cannot be read as a picture: " + read.status.reason);
  const LogoTarget& target = choice.target;
  const Picture picture =
      run.fit ? FitPicture(read.picture, target.width, target.height) : std::move(read.picture);
  if (Status fits = CheckPictureFits(picture, target, source.mode); !fits)
    return RefusePicture(option, run, source, fits.reason);

  if (target.form == LogoTarget::Form::kCells) {
    const CellLogo cells = FitCells(picture, EmblemOf(option, source, choice.cells));
    ReportApproximatedCells(cells.approximated, std::size_t{cells.bytes[0]} * cells.bytes[1]);
    return Compress(option, run, cells.bytes, source, module);
  }
  const std::vector<std::uint8_t> reduced =
      ReducedPaletteBmp(picture, target, source.mode, source.options, run.dither);
  if (target.form == LogoTarget::Form::kTaggedBmp && choice.own != nullptr &&
      choice.own->bmp_layout) {
    BitmapSource converted = source;
    converted.bmp = reduced;
    return MakeTaggedBmpArchive(option, run, converted, *choice.own->bmp_layout, module);
  }
  return ConvertToLogoBitmap(option, run, source, reduced, pictures, module);
}

}  // namespace

LogoArchive MakeLogoArchive(const OptionState& option, RunContext& run, const BitmapSource& source,
                            std::vector<std::uint8_t>& module) {
  const BmpReadResult bmp = ReadBmpBytes(source.bmp);
  // PNG, JPEG, GIF, the BMPs the plain conversion does not take, and any
  // picture to be fitted or dithered go through the picture conversion; a
  // 4- or 8-bit BMP is converted as it is.
  const bool bmp_file = source.bmp.size() >= 2 && source.bmp[0] == 'B' && source.bmp[1] == 'M';
  const bool other_picture = !bmp_file || bmp.check == BmpCheck::kUnsupportedDepth ||
                             (bmp.check == BmpCheck::kMalformed && bmp.compression != 0) ||
                             run.fit || run.dither;
  if (!other_picture && bmp.check != BmpCheck::kOk) return RefuseBmp(option, run, source, bmp);

  const std::vector<PictureModule> pictures = ReadPictureModules(run);
  const PictureFamily family = FamilyOfModuleId(option.module_id);
  if (family != PictureFamily::kNone && RefuseReplacing(option, run, source, pictures))
    return LogoArchive::kRefused;
  const LogoChoice choice = ChooseLogoForm(option, run, source, pictures);
  // A BMP of a size the board's form cannot draw (text cells, or a
  // 256-colour logo on the screen) is refused as any picture is: with the
  // board's logo size and the hint --fit.
  Picture size_only;
  size_only.width = bmp.info.width;
  size_only.height = bmp.info.height;
  const bool misfit =
      !other_picture &&
      (choice.target.form == LogoTarget::Form::kCells || bmp.info.bits_per_pixel == 8) &&
      !CheckPictureFits(size_only, choice.target, source.mode).ok;
  if (other_picture || misfit)
    return MakePictureArchive(option, run, source, pictures, choice, module);

  if (choice.target.form == LogoTarget::Form::kCells)
    return MakeCellArchive(option, run, source, choice.cells, module);
  if (choice.own != nullptr && choice.own->bmp_layout)
    return MakeTaggedBmpArchive(option, run, source, *choice.own->bmp_layout, module);
  // A 256-colour logo beside 16-colour ones is drawn as stripes.
  if (choice.own != nullptr && choice.own->shape.form == PictureForm::kBitmap16 &&
      bmp.info.bits_per_pixel == 8) {
    ConsoleHighlightf(
        "%s has 256 colours, but the logos of %s are 16-colour pictures; make a 16-colour BMP,"
        " for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp",
        ShownName(option, source), run.image_name.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return LogoArchive::kRefused;
  }
  // Cells and a board's own BMP form are drawn without a VESA mode; a board
  // that came with a 256-colour logo draws one.
  const std::string shown = ShownName(option, source);
  const bool draws_256 = choice.own != nullptr && choice.own->shape.form == PictureForm::kBitmap256;
  if (!draws_256 && RefuseLogoTheBoardCannotDraw(option, run, shown, bmp.info.bits_per_pixel))
    return LogoArchive::kRefused;
  NoticeFirstOfItsFamily(option, run, shown);
  return ConvertToLogoBitmap(option, run, source, source.bmp, pictures, module);
}

}  // namespace tolvex
