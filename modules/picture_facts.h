// What each picture module of an image holds, for the listings: its form,
// size, colours, whether a palette block is there and its signature.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"
#include "modules/convert/logo_form.h"
#include "reports/listing_records.h"

namespace tolvex {

struct PictureFacts {
  std::uint32_t offset = 0;
  std::uint16_t module_id = 0;
  std::string stored_name;
  std::string decode_error;  // not empty: the module does not decode
  PictureShape shape;        // kUnknown: no form tolvex knows
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;
  unsigned colours = 0;
  std::string signature;  // a LogoBitmap's four bytes, a tagged BMP's two; empty for the rest
};

// The form, size and colours of one module, given as its whole bytes (a
// module file a user hands over, say); offset, ID and name are left empty.
PictureFacts FactsOfPictureModule(std::span<const std::uint8_t> module, CodecState& codec);

// Every module of a picture kind's ID, in chain order. A module met before
// in the run (the same logo in another image) is not decoded again.
std::vector<PictureFacts> ReadPictureFacts(ImageBytes& image, const ImageLayout& layout,
                                           CodecState& codec);

// The listing, and the facts of its picture modules read from the listing's
// own decode of them, as ReadPictureFacts gives them.
struct ListingWithPictures {
  ImageListing listing;
  std::vector<PictureFacts> pictures;
};
ListingWithPictures ReadListingWithPictures(ImageBytes& image, const ImageLayout& layout,
                                            CodecState& codec);

// The form, size and colours of a decoded picture module's bytes (the place,
// ID and name left to the caller).
PictureFacts FactsOfPicture(std::span<const std::uint8_t> decoded);

// "136 x 28": the picture's size in pixels, as every report gives it.
std::string PictureSizeText(const PictureFacts& facts);

// The facts of a picture of a known form in words, as --verify's notices
// give them: "16-colour bitmap, 136 x 28, 16 colours, signature "ORBM"",
// "tagged BMP, 64 x 40, 256 colours, tag 20h 01h".
std::string PictureFactsText(const PictureFacts& facts);

}  // namespace tolvex
