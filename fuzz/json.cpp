// `--json IMAGE`, the listing as one JSON document, on an image made from the
// input byte for byte and held in memory: no crash, no hang, no write to the
// image, and exactly one document that parses, gives the image's size and
// places every module it lists inside the image.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "cli/linux_modes.h"
#include "fuzz/support/captured_output.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"

namespace {

using tolvex::fuzz::Fault;

void CheckDocument(const std::string& text, std::size_t image_size) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    Fault("the document does not parse: %s", text.c_str());
  if (doc["image"]["size"] != image_size) Fault("the document gives another image size");
  if (!doc["modules"].is_array()) Fault("the document has no module list");
  for (const nlohmann::json& m : doc["modules"])
    if (!m["offset"].is_number_unsigned() || m["offset"].get<std::uint64_t>() >= image_size)
      Fault("a module listed outside the image: %s", m.dump().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> bytes;  // kept: a fresh megabyte per input is slow
  tolvex::fuzz::ImageFromInput({data, size}, bytes);
  std::string text;
  {
    tolvex::ImageBytes image = tolvex::fuzz::MemoryImage(bytes, "fuzz.bin");
    tolvex::fuzz::ScratchScope scope;
    tolvex::fuzz::CapturedOutput output;
    try {
      if (tolvex::JsonListingOfReadImage(image) != 0) Fault("the listing failed");
    } catch (const tolvex::FatalException& e) {
      Fault("a fatal stop in the JSON listing: %s", e.what());
    }
    text = output.Text();
  }
  if (!tolvex::fuzz::StillImageOf({data, size}, bytes))
    Fault("the JSON listing wrote to the image");
  CheckDocument(text, bytes.size());
  return 0;
}
