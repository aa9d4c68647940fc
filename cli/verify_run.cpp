#include "cli/verify_run.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/console.h"
#include "base/hex_text.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "cli/picture_list.h"
#include "cli/read_only_image.h"
#include "image/chain.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "modules/verify_pictures.h"
#include "reports/image_identity.h"
#include "reports/verify_image.h"
#include "reports/verify_roms.h"

namespace tolvex {
namespace {

const char* SeverityName(Severity severity) {
  return severity == Severity::kFault ? "fault" : "notice";
}

std::string Plural(std::size_t n, const char* word) {
  // Only 1 takes the bare word: 0 gives "0 faults", 1 gives "1 fault".
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

ImageReport VerifyReport(ImageBytes& image, const std::string& image_name, bool json) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  // The picture and option ROM checks read each module as the walk decodes
  // it; their findings follow the walk's, pictures first.
  std::vector<PictureFinding> pictures;
  std::vector<Finding> roms;
  const ChainModuleChecks more = {IsPictureModuleId, [&](const DecodedChainModule& module) {
                                    if (auto found = CheckPictureModule(image, module))
                                      pictures.push_back(std::move(*found));
                                    AddRomFindings(image, module, roms);
                                  }};
  std::vector<Finding> findings = VerifyImage(image, layout, codec, more);
  // The document gives each picture finding the module's facts.
  std::vector<const PictureFacts*> facts_of(findings.size(), nullptr);
  for (const PictureFinding& p : pictures) {
    findings.push_back(p.finding);
    facts_of.push_back(&p.facts);
  }
  findings.insert(findings.end(), roms.begin(), roms.end());
  facts_of.resize(findings.size(), nullptr);
  std::size_t faults = 0;
  for (const Finding& f : findings) faults += f.severity == Severity::kFault ? 1 : 0;
  const std::size_t notices = findings.size() - faults;
  const ImageIdentity identity = ReadImageIdentity(image, layout, codec);
  ImageReport report;
  report.status = faults == 0 ? 0 : 1;
  if (json) {
    Json& doc = report.doc;
    doc["image"] = Latin1Text(image_name);
    doc["bios"] = BiosJson(identity);
    doc["ok"] = faults == 0;
    doc["faults"] = faults;
    doc["notices"] = notices;
    Json& list = doc["findings"] = Json::array();
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& f = findings[i];
      Json entry = {{"severity", SeverityName(f.severity)},
                    {"check", f.check},
                    {"offset", f.offset ? Json(*f.offset) : Json()},
                    {"message", Latin1Text(f.message)}};
      if (f.stored) entry["stored"] = HexDigits(*f.stored, 2);
      if (f.computed) entry["computed"] = HexDigits(*f.computed, 2);
      if (facts_of[i] != nullptr) entry["picture"] = PictureJson(*facts_of[i]);
      list.push_back(std::move(entry));
    }
    return report;
  }
  std::string& text = report.text;
  // The heading names the BIOS when the image says which it is.
  if (identity.bios.id) text += PrintableName(image_name) + ": " + *identity.bios.id + "\n";
  for (const Finding& f : findings) {
    std::string line = std::string(SeverityName(f.severity)) + ":";
    line.resize(std::max<std::size_t>(line.size(), 7), ' ');
    text += line + " " + PrintableName(f.message) + "\n";
  }
  text += PrintableName(image_name) + ": " + Plural(faults, "fault") + ", " +
          Plural(notices, "notice") + ": " + (faults == 0 ? "sound" : "not sound") + "\n";
  return report;
}

int VerifyReadImage(ImageBytes& image, const std::string& image_name, bool json) {
  const ImageReport report = VerifyReport(image, image_name, json);
  if (json)
    WriteJsonDocument(report.doc);
  else
    ConsoleWrite(report.text);
  ConsoleFlush();
  return report.status;
}

}  // namespace tolvex
