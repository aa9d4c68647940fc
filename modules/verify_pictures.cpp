#include "modules/verify_pictures.h"

#include <cstdio>

#include "base/hex_text.h"
#include "image/chain.h"
#include "modules/convert/logo_form.h"
#include "modules/convert/logo_signature.h"
#include "modules/picture_modules.h"

namespace tolvex {
namespace {

std::string Hex(std::uint32_t value) { return HexDigits(value, 5) + "h"; }

}  // namespace

bool IsPictureModuleId(std::uint16_t module_id) {
  return FamilyOfModuleId(module_id) != PictureFamily::kNone;
}

void AddPictureFindings(ImageFile& image, const DecodedChainModule& module,
                        std::vector<Finding>& findings) {
  const ChainLink& m = module.link;
  if (!IsPictureModuleId(m.entry.module_id)) return;
  const std::span<const std::uint8_t> data = module.data;
  if (ShapeOfPicture(data).form != PictureForm::kUnknown) return;
  const std::string name = "picture module \"" +
                           PrintableName(ReadStoredName(image, m.offset, m.entry)) + "\" at " +
                           Hex(m.offset);
  const std::string size = std::to_string(data.size()) + " bytes";
  if (data.size() >= 4 && IsLogoSignature(data.first(4))) {
    findings.push_back(
        {Severity::kFault, "picture", m.offset,
         name + " is a logo whose size (" + size + ") does not fit its width and height"});
  } else if (data.size() >= 2 && data[0] == 0x55 && data[1] == 0xAA) {
    findings.push_back({Severity::kNotice, "picture", m.offset,
                        name + " holds an option ROM (55 AA), not a picture (" + size + ")"});
  } else {
    findings.push_back({Severity::kNotice, "picture", m.offset,
                        name + " is of a form tolvex does not know (" + size + ")"});
  }
}

}  // namespace tolvex
