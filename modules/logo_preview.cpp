#include "modules/logo_preview.h"

#include <vector>

#include "base/console.h"
#include "base/placed_file.h"
#include "image/chain.h"
#include "modules/convert/logo_reader.h"
#include "modules/work_file_guard.h"
#include "pictures/decode_picture.h"

namespace tolvex {
namespace {

// The preview never takes the place of what the run reads: the image, its
// working copy, or the picture being added.
Status CheckPreviewTarget(const OptionState& option, const RunContext& run) {
  if (const auto refused = ProtectedExtractTarget(run, run.preview_path)) return Failure(*refused);
  const auto target = IdentityOf(run.preview_path);
  const auto picture = IdentityOf(option.rom_file_name);
  if (target && picture && *target == *picture)
    return Failure(PrintableName(run.preview_path) + " is the picture " +
                   PrintableName(option.rom_file_name) + " itself");
  return Ok();
}

Status Preview(std::span<const std::uint8_t> bytes, const std::string& target, LogoPixels& logo) {
  LogoReading reading = ReadLogo(bytes);
  if (!reading.problem.empty()) return Failure(reading.problem);
  logo = std::move(reading.logo);
  std::vector<std::uint8_t> png;
  if (Status encoded = EncodePicturePng(LogoToPicture(logo), png); !encoded) return encoded;
  return PlaceFile(target, png);
}

}  // namespace

void WriteLogoPreview(const OptionState& option, RunContext& run,
                      std::span<const std::uint8_t> logo_bytes) {
  LogoPixels logo;
  Status written = CheckPreviewTarget(option, run);
  if (written) written = Preview(logo_bytes, run.preview_path, logo);
  if (!written) {
    ConsoleHighlightf("The preview %s cannot be written: %s", run.preview_path.c_str(),
                      written.reason.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  ConsolePrintf("Preview: %s shows the logo as the board draws it (%s, %u x %u)\n",
                run.preview_path.c_str(), std::string(PictureFormName(logo.form)).c_str(),
                logo.width, logo.height);
}

}  // namespace tolvex
