// `--extract-all DIR IMAGE` on an image made from the input byte for byte,
// held in memory; DIR lies in the scratch directory (named absolutely: the
// file layer maps file names, not directories), and any change outside the
// scratch directory is a fault. Then: the image is unwritten; DIR holds the
// manifest and exactly the files it names, each a plain name that stays in
// DIR and hides nothing; the status is 0 exactly when every module decoded.
// A file that is no image of the family is refused with status 1 and leaves
// no DIR at all. An odd input length asks for the manifest on standard output too,
// which must be the manifest's own text.
#include "cli/extract_all.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz/support/captured_output.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"
#include "image/layout.h"

namespace {

using tolvex::fuzz::Fault;

constexpr char kDir[] = "out";
constexpr char kManifest[] = "manifest.json";

std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) Fault("%s is not there", path.c_str());
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

bool PlainName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u >= 0x7F;
  });
}

void CheckDirectory(int status, const std::string& printed, bool json) {
  const std::string dir = tolvex::fuzz::ScratchPath(kDir);
  const std::set<std::string> files = Entries(dir);
  if (Entries(tolvex::fuzz::ScratchDir()) != std::set<std::string>{kDir})
    Fault("--extract-all left files beside its directory");
  std::vector<std::uint8_t> text;
  if (!tolvex::fuzz::ReadBytes(dir + "/" + kManifest, text)) Fault("no manifest");
  const nlohmann::json manifest = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (manifest.is_discarded() || !manifest["modules"].is_array())
    Fault("the manifest does not parse");
  std::set<std::string> named = {kManifest};
  bool all_decoded = true;
  for (const nlohmann::json& m : manifest["modules"]) {
    if (!m["file"].is_string()) Fault("a manifest entry without a file");
    const std::string file = m["file"].get<std::string>();
    if (!PlainName(file)) Fault("the file name \"%s\" is not plain", file.c_str());
    if (!named.insert(file).second) Fault("two entries name %s", file.c_str());
    all_decoded = all_decoded && m["error"].is_null();
  }
  if (files != named) Fault("the directory holds other files than the manifest names");
  if (status != (all_decoded ? 0 : 1))
    Fault("status %d, every module decoded: %d", status, all_decoded);
  if (json && printed != std::string(text.begin(), text.end()))
    Fault("the document printed is not the manifest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> bytes;  // kept: a fresh megabyte per input is slow
  tolvex::fuzz::ImageFromInput({data, size}, bytes);
  const bool json = size % 2 != 0;
  {
    tolvex::ImageBytes image = tolvex::fuzz::MemoryImage(bytes, "fuzz.bin");
    tolvex::fuzz::ScratchScope scope;
    tolvex::fuzz::CapturedOutput output;
    int status = -1;
    try {
      status =
          tolvex::ExtractAllOfReadImage(image, image.name, tolvex::fuzz::ScratchPath(kDir), json);
    } catch (const tolvex::FatalException& e) {
      Fault("a fatal stop in --extract-all: %s", e.what());
    }
    if (!tolvex::ForeignReason(tolvex::LocateLayout(image)).empty()) {
      if (status != 1) Fault("status %d for a file that is no image", status);
      if (!Entries(tolvex::fuzz::ScratchDir()).empty())
        Fault("--extract-all left files for a file that is no image");
    } else {
      CheckDirectory(status, output.Text(), json);
    }
  }
  if (!tolvex::fuzz::StillImageOf({data, size}, bytes)) Fault("--extract-all wrote to the image");
  return 0;
}
