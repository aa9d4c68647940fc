// `--verify IMAGE` on an image made from the input byte for byte, held in
// memory: no crash, no hang, no write to the image, and a report that agrees
// with its exit status. An odd input length asks for the JSON document: it
// parses, and its counts and "ok" match the findings and the status; the
// text ends in the summary line the status gives.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "cli/verify_run.h"
#include "fuzz/support/captured_output.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"

namespace {

using tolvex::fuzz::Fault;

void CheckDocument(const std::string& text, int status) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    Fault("the document does not parse: %s", text.c_str());
  if (!doc["findings"].is_array() || !doc["faults"].is_number_unsigned() ||
      !doc["notices"].is_number_unsigned() || !doc["ok"].is_boolean())
    Fault("the document lacks its fields: %s", text.c_str());
  std::uint64_t faults = 0;
  for (const nlohmann::json& f : doc["findings"]) {
    const std::string severity = f.value("severity", "");
    if (severity != "fault" && severity != "notice") Fault("a finding of no severity");
    faults += severity == "fault" ? 1 : 0;
  }
  if (doc["faults"].get<std::uint64_t>() != faults ||
      doc["faults"].get<std::uint64_t>() + doc["notices"].get<std::uint64_t>() !=
          doc["findings"].size())
    Fault("the document's counts do not match its findings");
  if (doc["ok"].get<bool>() != (faults == 0) || status != (faults == 0 ? 0 : 1))
    Fault("status %d, %llu faults, ok %d", status, static_cast<unsigned long long>(faults),
          doc["ok"].get<bool>());
}

void CheckText(const std::string& text, int status) {
  const std::string ending = status == 0 ? ": sound\n" : ": not sound\n";
  if (text.size() < ending.size() ||
      text.compare(text.size() - ending.size(), ending.size(), ending) != 0)
    Fault("status %d, but the report ends: %s", status, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> bytes;  // kept: a fresh megabyte per input is slow
  tolvex::fuzz::ImageFromInput({data, size}, bytes);
  const bool json = size % 2 != 0;
  int status = -1;
  std::string text;
  {
    tolvex::ImageBytes image = tolvex::fuzz::MemoryImage(bytes, "fuzz.bin");
    tolvex::fuzz::ScratchScope scope;  // verify makes no file: any would be a fault
    tolvex::fuzz::CapturedOutput output;
    try {
      status = tolvex::VerifyReadImage(image, image.name, json);
    } catch (const tolvex::FatalException& e) {
      Fault("a fatal stop in --verify: %s", e.what());
    }
    text = output.Text();
  }
  if (!tolvex::fuzz::StillImageOf({data, size}, bytes)) Fault("--verify wrote to the image");
  if (json)
    CheckDocument(text, status);
  else
    CheckText(text, status);
  return 0;
}
