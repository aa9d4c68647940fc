#include "modules/picture_modules.h"

#include <optional>
#include <utility>

#include "image/image_file.h"
#include "image/module_decode.h"
#include "modules/chain_list.h"

namespace tolvex {
namespace {

// No picture of the family comes near this; larger modules are not looked at.
constexpr std::uint32_t kMaxPictureBytes = 4 * 1024 * 1024;

// The module's data, or nothing when it does not decode cleanly.
std::optional<std::vector<std::uint8_t>> Decode(RunContext& run, const ChainItem& item) {
  if (item.entry.unpacked_size > kMaxPictureBytes || item.extent > run.image.size ||
      item.offset > run.image.size - item.extent)
    return std::nullopt;
  ModuleDecode decoded =
      DecodeModuleBytes(ReadModuleBytes(run.image, item.offset, item.extent), run.codec);
  if (!decoded.error.empty() || !decoded.header_sum_ok) return std::nullopt;
  return std::move(decoded.data);
}

}  // namespace

PictureFamily FamilyOfModuleId(std::uint16_t id) {
  if (id == 0x4000 || id == 0x4011 || (id >= 0x4020 && id <= 0x4025)) return PictureFamily::kLogo;
  if (id == 0x4002 || id == 0x4010 || (id >= 0x401A && id <= 0x401F)) return PictureFamily::kEpa;
  return PictureFamily::kNone;
}

std::vector<PictureModule> ReadPictureModules(RunContext& run) {
  std::vector<PictureModule> pictures;
  for (const ChainItem& item : ListChain(run)) {
    if (FamilyOfModuleId(item.entry.module_id) == PictureFamily::kNone) continue;
    const auto data = Decode(run, item);
    if (!data) continue;
    PictureModule picture{item.entry.module_id, ShapeOfPicture(*data), {}};
    if (picture.shape.form == PictureForm::kUnknown) continue;
    if (picture.shape.form == PictureForm::kCells)
      picture.emblem.assign(data->end() - kEmblemBytes, data->end());
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

}  // namespace tolvex
