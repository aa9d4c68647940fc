#include "cli/identify_run.h"

#include "cli/complaint.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "image/chain.h"
#include "image/layout.h"
#include "lzh/codec.h"
#include "reports/image_identity.h"

namespace tolvex {
namespace {

constexpr char kNone[] = "-";

std::string Problem(const ImageLayout& layout, const ImageIdentity& identity) {
  if (layout.foreign)
    return layout.problem.empty() ? "not an image of this family" : layout.problem;
  if (!identity.system_bios_size) return "no System BIOS module";
  if (!identity.decode_error.empty())
    return "the System BIOS module does not decode: " + identity.decode_error;
  return {};
}

}  // namespace

ImageReport IdentifyReport(ImageBytes& image, const std::string& image_name, bool json) {
  const ImageLayout layout = LocateLayout(image);
  CodecState codec;
  const ImageIdentity identity = ReadImageIdentity(image, layout, codec);
  const std::string problem = Problem(layout, identity);
  ImageReport report;
  report.status = problem.empty() ? 0 : 1;
  if (json) {
    report.doc["file"] = Latin1Text(image_name);
    report.doc["size"] = image.size;
    report.doc["bios"] = BiosJson(identity);
    report.doc["problem"] = problem.empty() ? Json() : Json(Latin1Text(problem));
    report.doc["exit_status"] = report.status;
    return report;
  }
  // The line keeps its columns for a script; the reason goes beside it.
  if (!problem.empty()) Complain(image_name + ": " + problem + "; it is not identified");
  const BiosIdentity& bios = identity.bios;
  report.text = bios.id.value_or(kNone) + "\t" + bios.date.value_or(kNone) + "\t" +
                (identity.system_bios_size ? std::to_string(*identity.system_bios_size)
                                           : std::string(kNone)) +
                "\t" + PrintableName(image_name) + "\n";
  return report;
}

}  // namespace tolvex
