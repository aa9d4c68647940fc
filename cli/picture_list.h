// `tolvex --list-pictures IMAGE`: one line per picture module (module, form,
// width x height, colours, stored name), or with --json one document; and
// the picture facts the --json listing gives each picture module.
#pragma once

#include <span>
#include <string>

#include "cli/batch_run.h"
#include "cli/json_text.h"
#include "modules/picture_facts.h"

namespace tolvex {

// {form, width, height, colours, palette_block, signature}; the form is
// "unknown" (and the rest null) for a module of no form tolvex knows.
Json PictureJson(const PictureFacts& facts);

// The listing document's picture modules get their facts as "picture".
void AddPictureFacts(Json& listing, std::span<const PictureFacts> pictures);

ImageReport PictureListReport(ImageBytes& image, const std::string& image_name, bool json);

}  // namespace tolvex
