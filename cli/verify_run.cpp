#include "cli/verify_run.h"

#include <cstdio>
#include <optional>

#include "base/console.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "cli/read_only_image.h"
#include "image/chain.h"
#include "image/image_file.h"
#include "image/image_identity.h"
#include "image/layout.h"
#include "image/verify_image.h"
#include "image/verify_roms.h"
#include "modules/verify_pictures.h"

namespace tolvex {
namespace {

const char* SeverityName(Severity severity) {
  return severity == Severity::kFault ? "fault" : "notice";
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int RunVerify(const std::string& image_name, bool json) {
  std::optional<ImageFile> image = ReadImageOrSayWhy(image_name);
  if (!image) return 1;
  return VerifyReadImage(*image, image_name, json);
}

int VerifyReadImage(ImageFile& image, const std::string& image_name, bool json) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  std::vector<Finding> findings = VerifyImage(image, layout, codec);
  AddPictureFindings(image, layout, codec, findings);
  AddRomFindings(image, layout, codec, findings);
  std::size_t faults = 0;
  for (const Finding& f : findings) faults += f.severity == Severity::kFault ? 1 : 0;
  const std::size_t notices = findings.size() - faults;
  const ImageIdentity identity = ReadImageIdentity(image, layout, codec);
  if (json) {
    Json doc;
    doc["image"] = Latin1Text(image_name);
    doc["bios"] = BiosJson(identity);
    doc["ok"] = faults == 0;
    doc["faults"] = faults;
    doc["notices"] = notices;
    Json& list = doc["findings"] = Json::array();
    for (const Finding& f : findings) {
      list.push_back({{"severity", SeverityName(f.severity)},
                      {"check", f.check},
                      {"offset", f.offset ? Json(*f.offset) : Json()},
                      {"message", Latin1Text(f.message)}});
    }
    WriteJsonDocument(doc);
  } else {
    // The heading names the BIOS when the image says which it is.
    if (identity.bios.id)
      ConsolePrintf("%s: %s\n", PrintableName(image_name).c_str(), identity.bios.id->c_str());
    for (const Finding& f : findings)
      ConsolePrintf("%-7s %s\n", (std::string(SeverityName(f.severity)) + ":").c_str(),
                    PrintableName(f.message).c_str());
    ConsolePrintf("%s: %s, %s: %s\n", PrintableName(image_name).c_str(),
                  Plural(faults, "fault").c_str(), Plural(notices, "notice").c_str(),
                  faults == 0 ? "sound" : "not sound");
  }
  ConsoleFlush();
  return faults == 0 ? 0 : 1;
}

}  // namespace tolvex
