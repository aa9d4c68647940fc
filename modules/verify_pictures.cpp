/*
 * Walks the module chain, decodes the modules whose ID belongs to a picture family and appends a
 * finding for each one whose form is not recognised. Modules that fail to decode or have a known
 * form add nothing. The image is read and the findings already in the list are kept.
 */
#include "modules/verify_pictures.h"

#include <cstdio>

#include "base/hex_text.h"
#include "image/chain.h"
#include "image/module_decode.h"
#include "modules/convert/logo_form.h"
#include "modules/convert/logo_signature.h"
#include "modules/picture_modules.h"

namespace tolvex {
namespace {

std::string Hex(std::uint32_t value) { return HexDigits(value, 5) + "h"; }

}  // namespace

void AddPictureFindings(ImageFile& image, const ImageLayout& layout, CodecState& codec,
                        std::vector<Finding>& findings) {
  for (const ChainPlace& m : WalkChainModules(image, layout)) {
    if (FamilyOfModuleId(m.module_id) == PictureFamily::kNone) continue;
    const ModuleDecode decoded =
        DecodeModuleBytes(ReadModuleBytes(image, m.offset, m.extent), codec);
    if (!decoded.error.empty()) continue;  // the decode check has said so
    // Everything below handles unknown forms only, which is why a logo signature found there means
    // that the size does not fit.
    if (ShapeOfPicture(decoded.data).form != PictureForm::kUnknown) continue;
    const ChainEntry entry = ReadChainEntry(image, m.offset);
    const std::string name = "picture module \"" +
                             PrintableName(ReadStoredName(image, m.offset, entry)) + "\" at " +
                             Hex(m.offset);
    const std::string size = std::to_string(decoded.data.size()) + " bytes";
    // The length test guards first(4), which needs at least four elements; shorter data falls
    // through to the later branches.
    if (decoded.data.size() >= 4 &&
        IsLogoSignature(std::span<const std::uint8_t>(decoded.data).first(4))) {
      findings.push_back(
          {Severity::kFault, "picture", m.offset,
           name + " is a logo whose size (" + size + ") does not fit its width and height"});
    } else if (decoded.data.size() >= 2 && decoded.data[0] == 0x55 && decoded.data[1] == 0xAA) {
      findings.push_back({Severity::kNotice, "picture", m.offset,
                          name + " holds an option ROM (55 AA), not a picture (" + size + ")"});
    } else {
      // Also the result for empty data, since both tests above require a minimum length.
      findings.push_back({Severity::kNotice, "picture", m.offset,
                          name + " is of a form tolvex does not know (" + size + ")"});
    }
  }
}

}  // namespace tolvex
