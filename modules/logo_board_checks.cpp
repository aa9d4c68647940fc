#include "modules/logo_board_checks.h"

#include "base/console.h"
#include "image/chain_walk.h"
#include "modules/board_code.h"
#include "modules/picture_facts.h"
#include "modules/picture_modules.h"

namespace tolvex {
namespace {

constexpr unsigned kBitsOf256Colours = 8;

const char* FamilyName(PictureFamily family) {
  return family == PictureFamily::kEpa ? "EPA logo" : "full-screen logo";
}

}  // namespace

bool RefuseLogoTheBoardCannotDraw(const OptionState& option, RunContext& run,
                                  const std::string& shown_name, unsigned bits_per_pixel) {
  if (bits_per_pixel != kBitsOf256Colours ||
      FamilyOfModuleId(option.module_id) != PictureFamily::kLogo)
    return false;
  const BoardCode board = ReadBoardCode(run);
  // Code that cannot be read says nothing about the board.
  if (!board.read || board.sets_vesa_mode) return false;
  if (run.force) {
    run.board_notices.push_back("Notice: the code of " + run.image_name +
                                " never sets a VESA graphics mode (no mov ax,4F02h); its board"
                                " may draw stripes for the 256-colour " +
                                shown_name + " (--force)\n");
    return false;
  }
  ConsoleHighlightf(
      "%s has 256 colours, but the code of %s never sets a VESA graphics mode (no mov ax,4F02h),"
      " which a 256-colour full-screen logo needs: its board would draw stripes. Make a"
      " 16-colour BMP, for example: convert in.bmp -colors 16 -type Palette BMP3:out.bmp"
      " (--force adds it all the same)",
      shown_name.c_str(), run.image_name.c_str());
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
  return true;
}

bool RefuseReadyMadeLogoTheBoardCannotDraw(const OptionState& option, RunContext& run,
                                           const std::string& shown_name,
                                           std::span<const std::uint8_t> module) {
  if (FamilyOfModuleId(option.module_id) != PictureFamily::kLogo) return false;
  const PictureForm form = FactsOfPictureModule(module, run.codec).shape.form;
  if (form != PictureForm::kBitmap256 && form != PictureForm::kTaggedBmp) return false;
  // A board that came with a logo of that form draws one: its code sets
  // the mode some way the scan does not see.
  for (const PictureModule& own : ReadPictureModules(run))
    if (FamilyOfModuleId(own.module_id) == PictureFamily::kLogo &&
        (own.shape.form == PictureForm::kBitmap256 || own.shape.form == form))
      return false;
  return RefuseLogoTheBoardCannotDraw(option, run, shown_name, kBitsOf256Colours);
}

void NoticeFirstOfItsFamily(const OptionState& option, RunContext& run,
                            const std::string& shown_name) {
  const PictureFamily family = FamilyOfModuleId(option.module_id);
  if (family == PictureFamily::kNone) return;
  for (const ChainLink& item : WalkChain(run.image, run.layout).links)
    if (FamilyOfModuleId(item.entry.module_id) == family) return;
  run.board_notices.push_back("Notice: " + run.image_name + " had no " + FamilyName(family) +
                              " module; its board may not show one, " + shown_name + " included\n");
}

void SayBoardNotices(RunContext& run, bool added) {
  if (added)
    for (const std::string& notice : run.board_notices) ConsoleWrite(notice);
  run.board_notices.clear();
}

}  // namespace tolvex
