#include "modules/picture_facts.h"

#include <unordered_map>

#include "base/hex_text.h"
#include "image/chain.h"
#include "image/chain_walk.h"
#include "image/listing_walk.h"
#include "image/module_decode.h"
#include "modules/picture_modules.h"
#include "reports/module_contents.h"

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

bool IsPicture(std::uint16_t module_id) {
  return FamilyOfModuleId(module_id) != PictureFamily::kNone;
}

// The facts of each picture met in the run, by the digest of its decoded
// bytes: small records, so a logo shared by the images of an archive is
// decoded once while its bytes are never kept.
constexpr std::size_t kMaxKept = 8192;

std::unordered_map<std::string, PictureFacts>& Kept() {
  static std::unordered_map<std::string, PictureFacts> kept;
  return kept;
}

// Made room for before an image is read, never while it is, so that what its
// modules' decodes put here is still here when their facts are taken.
void MakeRoom() {
  if (Kept().size() >= kMaxKept) Kept().clear();
}

ContentsReader PictureReader() {
  return {[](const ModuleContents& kept) { return Kept().contains(kept.sha256); },
          [](const ModuleContents& contents, std::span<const std::uint8_t> data) {
            Kept().insert_or_assign(contents.sha256, FactsOfPicture(data));
          }};
}

PictureFacts KeptFacts(const std::string& sha256, const std::string& decode_error) {
  PictureFacts facts;
  if (decode_error.empty())
    if (const auto found = Kept().find(sha256); found != Kept().end()) facts = found->second;
  facts.decode_error = decode_error;
  return facts;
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
  MakeRoom();
  std::vector<PictureFacts> pictures;
  for (const ChainLink& m : WalkChain(image, layout).links) {
    if (!IsPicture(m.entry.module_id)) continue;
    const ModuleContents& contents =
        ReadModuleContents(ReadOwnBytes(image, m), ContentsUse::kFacts, codec, PictureReader());
    PictureFacts facts = KeptFacts(contents.sha256, contents.decode_error);
    facts.offset = m.offset;
    facts.module_id = m.entry.module_id;
    facts.stored_name = ReadStoredName(image, m.offset, m.entry);
    pictures.push_back(std::move(facts));
  }
  return pictures;
}

ListingWithPictures ReadListingWithPictures(ImageBytes& image, const ImageLayout& layout,
                                            CodecState& codec) {
  MakeRoom();
  ListingWithPictures read;
  read.listing = ReadImageListing(image, layout, codec, {IsPicture, PictureReader()});
  for (const ModuleRecord& m : read.listing.modules) {
    // The System BIOS row (index 0) is no chain module, whatever its ID.
    if (m.index == 0 || !IsPicture(m.module_id)) continue;
    PictureFacts facts = KeptFacts(m.sha256, m.decode_error);
    facts.offset = m.offset;
    facts.module_id = m.module_id;
    facts.stored_name = m.stored_name;
    read.pictures.push_back(std::move(facts));
  }
  return read;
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
