#include "modules/logo_payload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/console.h"
#include "base/work_file.h"
#include "base/work_file_names.h"
#include "modules/convert/bmp_header.h"
#include "modules/convert/convert_cells.h"
#include "modules/convert/owned_file.h"
#include "modules/convert/tagged_bmp.h"
#include "modules/logo_board_checks.h"
#include "modules/payload_archive.h"
#include "modules/picture_modules.h"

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

// The name the user gave, or the work file a default program made.
const char* ShownName(const OptionState& option, const BitmapSource& source) {
  return option.rom_file_name.empty() ? source.path.c_str() : option.rom_file_name.c_str();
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

LogoArchive MakeCellArchive(const OptionState& option, RunContext& run, const BitmapSource& source,
                            const PictureModule* own) {
  // The emblem the BIOS draws on its boot screen stays the image's own.
  std::array<std::uint8_t, kEmblemBytes> emblem{};
  if (own != nullptr) {
    std::copy_n(own->emblem.begin(), kEmblemBytes, emblem.begin());
  } else {
    ConsolePrintf("Notice: the image holds no text-cell EPA logo; %s gets no boot screen emblem\n",
                  ShownName(option, source));
  }
  const WorkFile cells{std::string(kBitmapWorkFile)};
  const CellConversion conversion = ConvertBitmapToCells(source.path, cells.path(), emblem);
  if (!conversion.converted) {
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  if (conversion.approximated != 0)
    ConsolePrintf(
        "Notice: %zu of %zu text cells hold colours a cell cannot show together and"
        " were approximated\n",
        conversion.approximated, conversion.cells);
  return Compress(run, cells, source);
}

// The board's own BMP form: the picture as an 8-bit BMP with the image's tag.
LogoArchive MakeTaggedBmpArchive(const OptionState& option, RunContext& run,
                                 const BitmapSource& source, const TaggedBmpLayout& own) {
  const WorkFile logo{std::string(kBitmapWorkFile)};
  OwnedFile in(std::fopen(source.path.c_str(), "rb"));
  const BmpReadResult read = in ? ReadBmpStream(in.get()) : BmpReadResult{};
  TaggedBmpConversion written{Failure("file could not be opened")};
  if (in && read.check == BmpCheck::kOk)
    written = WriteTaggedBmp(in.get(), read.info, logo.path(), own);
  if (!written.status) {
    ConsolePrintf(" !! BMP %s !!\n", written.status.reason.c_str());
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  ConsolePrintf(
      "Notice: the logos of %s are 256-colour BMPs with the tag %02Xh %02Xh; %s is"
      " written in that form\n",
      run.image_name.c_str(), own.tag[0], own.tag[1], ShownName(option, source));
  return Compress(run, logo, source);
}

struct ForeignPicture {
  std::span<const std::uint8_t> signature;
  const char* name;
  const char* extension;
};

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kGifSignature[] = {'G', 'I', 'F', '8'};
constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr ForeignPicture kForeignPictures[] = {
    {kPngSignature, "PNG", "png"},
    {kGifSignature, "GIF", "gif"},
    {kJpegSignature, "JPEG", "jpg"},
};

}  // namespace

bool RefuseForeignPicture(const OptionState& option, RunContext& run,
                          std::span<const std::uint8_t> first_bytes) {
  if (FamilyOfModuleId(option.module_id) == PictureFamily::kNone) return false;
  for (const ForeignPicture& f : kForeignPictures) {
    if (first_bytes.size() < f.signature.size() ||
        !std::equal(f.signature.begin(), f.signature.end(), first_bytes.begin()))
      continue;
    ConsoleHighlightf(
        "%s is a %s picture, not a BMP; make a BMP of 16 or 256 colours, for example: convert"
        " in.%s -type Palette -colors 16 -compress None BMP3:out.bmp",
        option.rom_file_name.c_str(), f.name, f.extension);
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return true;
  }
  return false;
}

LogoArchive MakeLogoArchive(const OptionState& option, RunContext& run,
                            const BitmapSource& source) {
  const BmpReadResult bmp = ReadBmpFile(source.path);
  if (bmp.check != BmpCheck::kOk) return RefuseBmp(option, run, source, bmp);

  const std::vector<PictureModule> pictures = ReadPictureModules(run);
  const PictureFamily family = FamilyOfModuleId(option.module_id);
  if (family != PictureFamily::kNone && RefuseReplacing(option, run, source, pictures))
    return LogoArchive::kRefused;

  // A board that keeps a picture of the family as text cells draws that
  // family as cells: the EPA logo (unless --epa-form says otherwise), and
  // the full-screen logo where the board keeps no bitmap of it.
  if (family != PictureFamily::kNone) {
    const PictureModule* cells = OwnPicture(pictures, option.module_id, IsCellForm);
    const bool use_cells =
        family == PictureFamily::kEpa
            ? run.forced_epa_form == kFormCells ||
                  (run.forced_epa_form != kFormBitmap && cells != nullptr)
            : cells != nullptr && OwnPicture(pictures, option.module_id, IsLogoForm) == nullptr;
    if (use_cells) return MakeCellArchive(option, run, source, cells);
  }

  if (family != PictureFamily::kNone) {
    const PictureModule* own = OwnPicture(pictures, option.module_id, IsLogoForm);
    if (own != nullptr && own->bmp_layout)
      return MakeTaggedBmpArchive(option, run, source, *own->bmp_layout);
    // A 256-colour logo beside 16-colour ones is drawn as stripes.
    if (own != nullptr && own->shape.form == PictureForm::kBitmap16 &&
        bmp.info.bits_per_pixel == 8) {
      ConsoleHighlightf(
          "%s has 256 colours, but the logos of %s are 16-colour pictures; make a 16-colour BMP,"
          " for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp",
          ShownName(option, source), run.image_name.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return LogoArchive::kRefused;
    }
  }

  // Cells and a board's own BMP form are drawn without a VESA mode; a board
  // that came with a 256-colour logo draws one.
  const std::string shown = ShownName(option, source);
  const PictureModule* own = OwnPicture(pictures, option.module_id, IsLogoForm);
  const bool draws_256 = own != nullptr && own->shape.form == PictureForm::kBitmap256;
  if (!draws_256 && RefuseLogoTheBoardCannotDraw(option, run, shown, bmp.info.bits_per_pixel))
    return LogoArchive::kRefused;
  NoticeFirstOfItsFamily(option, run, shown);
  const WorkFile logo{std::string(kBitmapWorkFile)};
  if (!ConvertBitmap(source.path, logo.path(), source.mode, source.options,
                     ChooseSignature(run, pictures))) {
    RecordFailure(run, option.kind);
    return LogoArchive::kEndLoop;
  }
  return Compress(run, logo, source);
}

}  // namespace tolvex
