// `tolvex --list-pictures IMAGE`: one line per picture module (module, form,
// width x height, colours, stored name), or with --json one document; and
// the --json listing with the facts of each picture module.
#pragma once

#include <string>

#include "cli/batch_run.h"
#include "cli/json_text.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "lzh/codec.h"
#include "modules/picture_facts.h"

namespace tolvex {

// {form, width, height, colours, palette_block, signature}; the form is
// "unknown" (and the rest null) for a module of no form tolvex knows.
Json PictureJson(const PictureFacts& facts);

// The --json listing of the image, each picture module with its facts as
// "picture", from one decode of each module.
Json ListingWithPicturesJson(ImageBytes& image, const ImageLayout& layout, CodecState& codec);

ImageReport PictureListReport(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
