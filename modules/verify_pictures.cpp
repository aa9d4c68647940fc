#include "modules/verify_pictures.h"

#include "base/hex_text.h"
#include "image/chain.h"
#include "modules/convert/logo_form.h"
#include "modules/convert/logo_signature.h"
#include "modules/picture_modules.h"

namespace tolvex {

bool IsPictureModuleId(std::uint16_t module_id) {
  return FamilyOfModuleId(module_id) != PictureFamily::kNone;
}

std::optional<PictureFinding> CheckPictureModule(ImageBytes& image,
                                                 const DecodedChainModule& module) {
  const ChainLink& m = module.link;
  if (!IsPictureModuleId(m.entry.module_id)) return std::nullopt;
  const std::span<const std::uint8_t> data = module.data;
  PictureFinding found{{Severity::kNotice, "picture", m.offset, {}}, FactsOfPicture(data)};
  PictureFacts& facts = found.facts;
  facts.offset = m.offset;
  facts.module_id = m.entry.module_id;
  facts.stored_name = ReadStoredName(image, m.offset, m.entry);
  std::string& message = found.finding.message;
  message = "picture module \"" + PrintableName(facts.stored_name) + "\" at " +
            HexDigits(m.offset, 5) + "h";
  const std::string size = std::to_string(data.size()) + " bytes";
  if (facts.shape.form != PictureForm::kUnknown) {
    message += ": " + PictureFactsText(facts);
  } else if (data.size() >= 4 && IsLogoSignature(data.first(4))) {
    found.finding.severity = Severity::kFault;
    message += " is a logo whose size (" + size + ") does not fit its width and height";
  } else if (data.size() >= 2 && data[0] == 0x55 && data[1] == 0xAA) {
    message += " holds an option ROM (55 AA), not a picture (" + size + ")";
  } else {
    message += " is of a form tolvex does not know (" + size + ")";
  }
  return found;
}

}  // namespace tolvex
