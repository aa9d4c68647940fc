#include "cli/picture_list.h"

#include <cstdio>

#include "base/console.h"
#include "base/kinds.h"
#include "base/listing_name.h"
#include "cli/listing_json.h"
#include "image/chain.h"
#include "image/layout.h"

namespace tolvex {
namespace {

bool Known(const PictureFacts& p) { return p.shape.form != PictureForm::kUnknown; }

std::string FormOf(const PictureFacts& p) {
  if (!p.decode_error.empty()) return "does not decode";
  return std::string(PictureFormName(p.shape.form));
}

}  // namespace

Json PictureJson(const PictureFacts& p) {
  const bool known = Known(p);
  const auto fact = [known](const auto& value) { return known ? Json(value) : Json(); };
  const bool bitmap =
      p.shape.form == PictureForm::kBitmap16 || p.shape.form == PictureForm::kBitmap256;
  return {{"form", known ? Json(std::string(PictureFormName(p.shape.form))) : Json("unknown")},
          {"width", fact(p.width)},
          {"height", fact(p.height)},
          {"colours", fact(p.colours)},
          {"palette_block", bitmap ? Json(p.shape.palette_block) : Json()},
          {"signature", p.signature.empty() ? Json() : Json(Latin1Text(p.signature))}};
}

Json ListingWithPicturesJson(ImageBytes& image, const ImageLayout& layout, CodecState& codec) {
  const ListingWithPictures read = ReadListingWithPictures(image, layout, codec);
  Json listing = ListingJson(read.listing);
  for (Json& module : listing["modules"])
    for (const PictureFacts& p : read.pictures)
      if (module["offset"] == p.offset) module["picture"] = PictureJson(p);
  return listing;
}

ImageReport PictureListReport(ImageBytes& image, const std::string& image_name, bool json) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  const std::vector<PictureFacts> pictures = ReadPictureFacts(image, layout, codec);
  ImageReport report;
  if (json) {
    Json& doc = report.doc;
    doc["image"] = Latin1Text(image_name);
    Json& list = doc["pictures"] = Json::array();
    for (const PictureFacts& p : pictures) {
      Json entry = {{"offset", p.offset},
                    {"module_id", p.module_id},
                    {"listing_name", TrimmedListingName(p.module_id, 0)},
                    {"stored_name", Latin1Text(p.stored_name)},
                    {"picture", PictureJson(p)},
                    {"decode_error", p.decode_error.empty() ? Json() : Json(p.decode_error)}};
      list.push_back(std::move(entry));
    }
    return report;
  }
  std::string& text = report.text;
  text = "Pictures of " + PrintableName(image_name) + "\n";
  text += "module  form               size         colours  name\n";
  for (const PictureFacts& p : pictures) {
    const std::string size = Known(p) ? PictureSizeText(p) : "-";
    const std::string colours = Known(p) ? std::to_string(p.colours) : "-";
    char line[160];
    std::snprintf(line, sizeof line, "%04Xh   %-18s %-12s %-8s ", p.module_id, FormOf(p).c_str(),
                  size.c_str(), colours.c_str());
    text += line + PrintableName(p.stored_name) + "\n";
  }
  return report;
}

}  // namespace tolvex
