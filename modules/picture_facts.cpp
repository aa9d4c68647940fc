#include "modules/picture_facts.h"

#include "image/chain.h"
#include "image/module_decode.h"
#include "modules/picture_modules.h"
#include "reports/verify_image.h"

namespace tolvex {
namespace {

constexpr unsigned kEmblemColours = 2;  // white glyphs on black

void Describe(PictureFacts& facts) {
  const PictureShape& s = facts.shape;
  facts.width = s.width;
  facts.height = s.height;
  switch (s.form) {
    case PictureForm::kBitmap16:
      facts.colours = 16;
      facts.signature.assign(s.signature.begin(), s.signature.end());
      break;
    case PictureForm::kBitmap256:
      facts.colours = 256;
      facts.signature.assign(s.signature.begin(), s.signature.end());
      break;
    case PictureForm::kTaggedBmp:
      facts.colours = 256;
      facts.signature.assign(s.signature.begin(), s.signature.begin() + 2);
      break;
    case PictureForm::kCells:
      facts.colours = 16;
      facts.width = s.width * kCellWidth;
      facts.height = s.height * kCellHeight;
      break;
    case PictureForm::kEmblemOnly:
      facts.colours = kEmblemColours;
      break;
    case PictureForm::kUnknown:
      facts.width = facts.height = 0;
      break;
  }
}

}  // namespace

PictureFacts FactsOfPictureModule(std::span<const std::uint8_t> module, CodecState& codec) {
  PictureFacts facts;
  const ModuleDecode decoded = DecodeModuleBytes(module, codec);
  facts.decode_error = decoded.error;
  if (decoded.error.empty()) facts.shape = ShapeOfPicture(decoded.data);
  Describe(facts);
  return facts;
}

std::vector<PictureFacts> ReadPictureFacts(ImageFile& image, const ImageLayout& layout,
                                           CodecState& codec) {
  std::vector<PictureFacts> pictures;
  for (const ChainPlace& m : WalkChainModules(image, layout)) {
    if (FamilyOfModuleId(m.module_id) == PictureFamily::kNone) continue;
    PictureFacts facts = FactsOfPictureModule(ReadModuleBytes(image, m.offset, m.extent), codec);
    facts.offset = m.offset;
    facts.module_id = m.module_id;
    facts.stored_name = ReadStoredName(image, m.offset, ReadChainEntry(image, m.offset));
    pictures.push_back(std::move(facts));
  }
  return pictures;
}

}  // namespace tolvex
