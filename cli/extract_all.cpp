#include "cli/extract_all.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/console.h"
#include "base/placed_batch.h"
#include "cli/complaint.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "cli/read_only_image.h"
#include "image/chain.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "image/module_decode.h"
#include "reports/listing_records.h"

namespace tolvex {
namespace {

constexpr std::size_t kMaxNamePart = 64;
constexpr char kManifest[] = "manifest.json";

// Letters, digits and "._-+" stay; every other byte becomes "_", and runs of
// them one "_".
std::string SafePart(std::string_view text) {
  // A replaced byte adds nothing after a "_", so "a_ b" becomes "a_b". Text of nothing but
  // replaced bytes ends up empty, and ExtractFileName then leaves the part out.
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                      c == '.' || c == '_' || c == '-' || c == '+';
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
    if (out.size() >= kMaxNamePart) break;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// What a run has done so far: the files waiting in the batch, and the line
// for each module, said once every file is on disk.
struct Extraction {
  explicit Extraction(const std::string& dir) : files(dir) {}
  PlacedBatch files;
  std::size_t written = 0;  // files the batch took
  std::string lines;
  unsigned done = 0;
  unsigned failed = 0;
};

// The file inside the batch's directory; it has its name, on disk, once the
// batch is finished.
bool WriteNewFile(Extraction& run, const std::string& name,
                  const std::vector<std::uint8_t>& bytes) {
  const Status written = run.files.Write(name, bytes);
  if (!written) Complain(written.reason);
  run.written += written.ok;
  return written.ok;
}

// After a failed sync: what the directory holds, every file there complete.
int SayWhatIsLeft(const std::string& dir, const Extraction& run) {
  const std::size_t placed = run.files.placed();
  const std::string where = PrintableName(dir) + ": ";
  if (placed == 0) {
    Complain(where + "nothing was extracted, the directory is left empty");
  } else if (placed == run.written) {
    Complain(where + "all " + std::to_string(placed) +
             " files are in it, complete, but their names may not be on the disk yet");
  } else {
    Complain(where + "only the first " + std::to_string(placed) + " of " +
             std::to_string(run.written) + " files are in it, complete; the others were removed");
  }
  return 1;
}

// The module decoded into its file, or saved as the image holds it when it
// does not decode; its manifest entry and its line.
void ExtractModule(ImageBytes& image, const ModuleRecord& m, CodecState& codec, Extraction& run,
                   Json& entry) {
  const std::vector<std::uint8_t> bytes = ReadModuleBytes(image, m.offset, m.extent);
  const ModuleVerdict decoded = DecodeToVerdict(bytes, codec);
  std::string file;
  if (decoded.error.empty()) {
    file = ExtractFileName(m.index, m.listing_name, m.stored_name);
    const bool written = WriteNewFile(run, file, decoded.data);
    entry["error"] = written ? Json(nullptr) : Json("could not be written");
    entry["file"] = file;
    if (written) {
      ++run.done;
      run.lines += file + "\n";
    } else {
      ++run.failed;
      run.lines += file + ": could not be written\n";
    }
    return;
  }
  char raw[16];
  std::snprintf(raw, sizeof raw, "%02u.lzh", m.index);
  file = raw;
  // The module as the image holds it: header, data and its end byte.
  std::size_t size = bytes.size();
  if (decoded.header)
    size = std::min<std::size_t>(
        size, std::size_t{decoded.header->header_size} + 3 + decoded.header->packed_size);
  (void)WriteNewFile(run, file, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
  entry["error"] = Latin1Text(decoded.error);
  entry["file"] = file;
  ++run.failed;
  run.lines += file + ": " + PrintableName(decoded.error) + ", saved undecoded\n";
}

std::optional<std::string> UseDirectory(const std::filesystem::path& dir) {
  std::error_code error;
  // For a directory that already exists this returns false without an error, and the checks below
  // decide. Only the last level is created, so a missing parent is an error.
  if (std::filesystem::create_directory(dir, error)) return std::nullopt;
  // A file of the name is refused as what it is, not as "File exists".
  std::error_code kind_error;
  // kind_error is separate so that these two questions do not overwrite the error of
  // create_directory, which is reported next.
  if (std::filesystem::exists(dir, kind_error) && !std::filesystem::is_directory(dir, kind_error))
    return dir.string() + ": not a directory";
  if (error) return dir.string() + ": " + error.message();
  // An existing directory must be empty, so that no file already there is replaced by an extracted
  // one.
  if (!std::filesystem::is_empty(dir, error) || error)
    return dir.string() + ": exists and is not empty";
  return std::nullopt;
}

}  // namespace

std::string ExtractFileName(unsigned index, std::string_view listing_name,
                            std::string_view stored_name) {
  // The path is cut before SafePart, which would turn its separators into "_" and keep the
  // directories in the name. For index 3, "PCI ROM" and "dir\.rtl 8139.rom", the last part becomes
  // ".rtl_8139.rom", loses its dot, and the name is "03_PCI_ROM_rtl_8139.rom".
  const std::size_t slash = stored_name.find_last_of("/\\");
  std::string last =
      SafePart(slash == std::string_view::npos ? stored_name : stored_name.substr(slash + 1));
  while (!last.empty() && last.front() == '.') last.erase(last.begin());
  char number[16];
  std::snprintf(number, sizeof number, "%02u", index);
  std::string name = number;
  const std::string kind = SafePart(listing_name);
  if (!kind.empty()) name += "_" + kind;
  if (!last.empty()) name += "_" + last;
  return name;
}

int RunExtractAll(const std::string& image_name, const std::string& dir_name, bool json) {
  std::optional<ImageBytes> image = ReadImageOrSayWhy(image_name);
  if (!image) return 1;
  return ExtractAllOfReadImage(*image, image_name, dir_name, json);
}

int ExtractAllOfReadImage(ImageBytes& image, const std::string& image_name,
                          const std::string& dir_name, bool json) {
  const std::filesystem::path dir(dir_name);
  const ImageLayout layout = LocateLayout(image);
  // Nothing of a file that is no image is a module: no directory either.
  if (const std::string foreign = ForeignReason(layout); !foreign.empty()) {
    Complain(image_name + ": " + foreign + "; nothing was extracted");
    return 1;
  }
  if (const std::optional<std::string> problem = UseDirectory(dir)) {
    Complain(*problem);
    return 1;
  }
  CodecState codec;
  const ImageListing listing = ReadImageListing(image, layout, codec);

  Extraction run(dir_name);
  Json manifest;
  manifest["image"] = Latin1Text(image_name);
  Json& entries = manifest["modules"] = Json::array();
  for (const ModuleRecord& m : listing.modules) {
    // The row of an image without a System BIOS module is no module.
    if (m.index == 0 && m.method.compare(0, 3, "-lh") != 0) continue;
    Json entry = ModuleJson(m);
    ExtractModule(image, m, codec, run, entry);
    // A file that could not be synced stops the run: the disk is failing.
    if (!run.files.status()) return SayWhatIsLeft(dir_name, run);
    entries.push_back(std::move(entry));
  }
  const std::string text = JsonDocumentText(manifest);
  if (!WriteNewFile(run, kManifest, std::vector<std::uint8_t>(text.begin(), text.end()))) {
    if (!run.files.status()) return SayWhatIsLeft(dir_name, run);
    Complain((dir / kManifest).string() + ": could not be written");
    return 1;
  }
  // Every file synced once and the directory once, before success is said.
  if (const Status finished = run.files.Finish(); !finished) {
    Complain(finished.reason);
    return SayWhatIsLeft(dir_name, run);
  }
  if (json) {
    WriteJsonDocument(manifest);  // the manifest is the document
  } else {
    ConsoleWrite(run.lines);
    ConsolePrintf("%u module%s extracted to %s", run.done, run.done == 1 ? "" : "s",
                  PrintableName(dir_name).c_str());
    if (run.failed != 0) ConsolePrintf(", %u could not be decoded", run.failed);
    ConsoleWrite("\n");
  }
  ConsoleFlush();
  return run.failed == 0 ? 0 : 1;
}

}  // namespace tolvex
