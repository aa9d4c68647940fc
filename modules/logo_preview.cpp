#include "modules/logo_preview.h"

#include <vector>

#include "base/console.h"
#include "base/placed_file.h"
#include "modules/convert/logo_reader.h"
#include "pictures/decode_picture.h"

namespace tolvex {
namespace {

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
  if (Status written = Preview(logo_bytes, run.preview_path, logo); !written) {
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
