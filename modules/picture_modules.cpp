#include "modules/picture_modules.h"

#include <optional>
#include <utility>

#include "image/chain_walk.h"
#include "image/image_bytes.h"
#include "image/module_decode.h"
#include "modules/convert/logo_signature.h"

namespace tolvex {
namespace {

// No picture of the family comes near this; larger modules are not looked at.
constexpr std::uint32_t kMaxPictureBytes = 4 * 1024 * 1024;

// The module's data, or nothing when it does not decode cleanly.
std::optional<std::vector<std::uint8_t>> Decode(RunContext& run, const ChainLink& item) {
  if (item.entry.unpacked_size > kMaxPictureBytes || item.extent > run.image.size ||
      item.offset > run.image.size - item.extent)
    return std::nullopt;
  ModuleVerdict decoded =
      DecodeToVerdict(ReadModuleBytes(run.image, item.offset, item.extent), run.codec);
  if (!decoded.error.empty() || !decoded.header_sum_ok) return std::nullopt;
  return std::move(decoded.data);
}

}  // namespace

PictureFamily FamilyOfModuleId(std::uint16_t id) {
  // The two families touch: 0x401F is EPA and 0x4020 is logo.
  if (id == 0x4000 || id == 0x4011 || (id >= 0x4020 && id <= 0x4025)) return PictureFamily::kLogo;
  if (id == 0x4002 || id == 0x4010 || (id >= 0x401A && id <= 0x401F)) return PictureFamily::kEpa;
  return PictureFamily::kNone;
}

std::vector<PictureModule> ReadPictureModules(RunContext& run) {
  std::vector<PictureModule> pictures;
  for (const ChainLink& item : WalkChain(run.image, run.layout).links) {
    if (FamilyOfModuleId(item.entry.module_id) == PictureFamily::kNone) continue;
    const auto data = Decode(run, item);
    if (!data) continue;
    PictureModule picture;
    picture.module_id = item.entry.module_id;
    picture.offset = item.offset;
    picture.size = static_cast<std::uint32_t>(data->size());
    picture.shape = ShapeOfPicture(*data);
    picture.option_rom = picture.shape.form == PictureForm::kUnknown && data->size() >= 2 &&
                         (*data)[0] == 0x55 && (*data)[1] == 0xAA;
    picture.logo_signature = picture.shape.form == PictureForm::kUnknown && IsLogoSignature(*data);
    if (picture.shape.form == PictureForm::kCells)
      picture.emblem.assign(data->end() - kEmblemBytes, data->end());
    if (picture.shape.form == PictureForm::kTaggedBmp)
      picture.bmp_layout = ReadTaggedBmpLayout(*data);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

bool IsDrawableForm(PictureForm form) {
  return form == PictureForm::kBitmap16 || form == PictureForm::kBitmap256 ||
         form == PictureForm::kCells || form == PictureForm::kTaggedBmp;
}

}  // namespace tolvex
