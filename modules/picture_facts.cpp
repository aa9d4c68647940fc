#include "modules/picture_facts.h"

#include "base/hex_text.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/module_decode.h"
#include "modules/picture_modules.h"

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
  const ModuleVerdict decoded = DecodeToVerdict(module, codec);
  PictureFacts facts = decoded.error.empty() ? FactsOfPicture(decoded.data) : PictureFacts{};
  facts.decode_error = decoded.error;
  return facts;
}

std::vector<PictureFacts> ReadPictureFacts(ImageBytes& image, const ImageLayout& layout,
                                           CodecState& codec) {
  std::vector<PictureFacts> pictures;
  for (const ChainLink& m : WalkChain(image, layout).links) {
    if (FamilyOfModuleId(m.entry.module_id) == PictureFamily::kNone) continue;
    PictureFacts facts = FactsOfPictureModule(ReadModuleBytes(image, m.offset, m.extent), codec);
    facts.offset = m.offset;
    facts.module_id = m.entry.module_id;
    facts.stored_name = ReadStoredName(image, m.offset, m.entry);
    pictures.push_back(std::move(facts));
  }
  return pictures;
}

PictureFacts FactsOfPicture(std::span<const std::uint8_t> decoded) {
  PictureFacts facts;
  facts.shape = ShapeOfPicture(decoded);
  Describe(facts);
  return facts;
}

std::string PictureSizeText(const PictureFacts& facts) {
  return std::to_string(facts.width) + " x " + std::to_string(facts.height);
}

std::string PictureFactsText(const PictureFacts& facts) {
  std::string text = std::string(PictureFormName(facts.shape.form)) + ", " +
                     PictureSizeText(facts) + ", " + std::to_string(facts.colours) + " colours";
  const PictureForm form = facts.shape.form;
  if (form == PictureForm::kBitmap16 && !facts.shape.palette_block)
    text += ", no palette block (the standard VGA colours)";
  if (form == PictureForm::kTaggedBmp) {
    // The tag stands where a BMP has "BM": two bytes, not always letters.
    const auto& tag = facts.shape.signature;
    text += ", tag " + HexDigits(tag[0], 2) + "h " + HexDigits(tag[1], 2) + "h";
  } else if (!facts.signature.empty()) {
    text += ", signature \"" + facts.signature + "\"";
  }
  return text;
}

}  // namespace tolvex
